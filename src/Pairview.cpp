#include "UDlgSelection.h"
#include "UFormFolderCompare.h"

#include <QApplication>
#include <sys/resource.h>

int main(int argc, char* argv[]) {
    // Comparing deep folder chains keeps one handle open per level on each side.
    rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    QApplication app(argc, argv);
    TFormFolderCompare form;
    TDlgSelection selection(&form);
    form.setSelectionDialog(&selection);
    form.show();
    return app.exec();
}
