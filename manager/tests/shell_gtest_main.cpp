// Runs the shell tests inside a QApplication with the pictures registered,
// as the manager's entry point does.
#include <QApplication>

#include <gtest/gtest.h>

#include "skinpictures.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    registerSkinPictures();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
