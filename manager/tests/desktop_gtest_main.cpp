// Runs the desktop tests inside a QApplication on a real X server (the
// test runs them under Xvfb), with the pictures registered.
#include <QApplication>

#include <gtest/gtest.h>

#include "skinpictures.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    registerSkinPictures();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
