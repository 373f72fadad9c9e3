#include "app/MainWindow.h"
#include "app/SelectionDialog.h"
#include "engine/OpenFileLimit.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    raiseOpenFileLimit();
    QApplication app(argc, argv);
    MainWindow form;
    SelectionDialog selection(&form);
    form.setSelectionDialog(&selection);
    form.show();
    return app.exec();
}
