#include "app/MainWindow.h"
#include "cli/CommandLine.h"
#include "engine/reading/OpenFileLimit.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    raiseOpenFileLimit();
    const CommandLine command = parseCommandLine(argc, argv);
    if (command.action != CommandLine::Action::Window) return runWithoutWindow(command, argv[0]);
    // The command line is read above; Qt gets none of it, so a folder's name is never
    // taken for one of Qt's own options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    MainWindow form;
    form.show();
    form.openFolders(command.folders);
    return app.exec();
}
