// Runs the shell tests inside a QApplication with the pictures registered,
// as the manager's entry point does, in a runtime folder of their own.
#include <QApplication>

#include <gtest/gtest.h>

#include "own_runtime_folder.h"
#include "skinpictures.h"

int main(int argc, char** argv)
{
    // Static, so that it goes also when a test ends the program by std::exit.
    static const corvan::test::OwnRuntimeFolder runtimeFolder;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    registerSkinPictures();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
