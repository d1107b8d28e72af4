// Runs the desktop tests inside a QApplication on a real X server (the
// test runs them under Xvfb), prepared as the manager's entry point does.
#include <QApplication>

#include <gtest/gtest.h>

#include "instance.h"
#include "skinpictures.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    registerSkinPictures();
    corvan::PrepareDesktopSession();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
