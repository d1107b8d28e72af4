// The manager's entry point.
#include <QApplication>

#include "instance.h"
#include "manager_startup.h"
#include "quit_on_signal.h"
#include "skinpictures.h"

int main(int argc, char** argv)
{
    registerSkinPictures();
    corvan::PrepareDesktopSession();
    // QApplication::arguments() leaves out the options that Qt took for itself, so runManager gets
    // only the remaining ones.
    QApplication application(argc, argv);
    quitOnTerminationSignal();
    return runManager(QApplication::arguments());
}
