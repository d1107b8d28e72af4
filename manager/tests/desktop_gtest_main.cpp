// Runs the desktop tests inside a QApplication on a real X server (the
// test runs them under Xvfb), prepared as the manager's entry point does, in
// a runtime folder of their own.
#include <QApplication>

#include <gtest/gtest.h>

#include "instance.h"
#include "own_runtime_folder.h"
#include "skinpictures.h"

int main(int argc, char** argv)
{
    // Static, so that it goes also when a test ends the program by std::exit.
    static const corvan::test::OwnRuntimeFolder runtimeFolder;
    qputenv("QT_QPA_PLATFORM", "xcb");
    registerSkinPictures();
    corvan::PrepareDesktopSession();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
