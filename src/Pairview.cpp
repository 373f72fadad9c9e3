/*
 * Starts the program: builds the main form, hands it the selection dialog and runs the event loop.
 */
#include "UDlgSelection.h"
#include "UFormFolderCompare.h"
#include "engine/OpenFileLimit.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    RaiseOpenFileLimit();
    QApplication app(argc, argv);
    TFormFolderCompare form;
    TDlgSelection selection(&form);
    form.setSelectionDialog(&selection);
    form.show();
    return app.exec();
}
