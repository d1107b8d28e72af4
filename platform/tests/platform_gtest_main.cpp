// Runs the platform tests in a runtime folder of their own: they build
// instance control.
#include <gtest/gtest.h>

#include "own_runtime_folder.h"

int main(int argc, char** argv) {
    static const corvan::test::OwnRuntimeFolder runtimeFolder;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
