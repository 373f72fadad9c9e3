/*
 * Raises the open-file limit, then shows the main window and runs Qt's event loop.
 */
#include "app/MainWindow.h"
#include "engine/OpenFileLimit.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    raiseOpenFileLimit();
    QApplication app(argc, argv);
    MainWindow form;
    form.show();
    return app.exec();
}
