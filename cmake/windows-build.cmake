# What the Windows build of the tree adds (included from the top-level
# CMakeLists.txt before the project's warning flags apply).

# Debian ships GoogleTest built for the host only: build it from its source
# (which names its targets GTest::gtest and GTest::gtest_main as well).
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Every program carries its run-time libraries, so that it runs from any
# folder (the manager from the setup media) without DLLs beside it.
add_link_options(-static -static-libgcc -static-libstdc++)

# ctest runs the programs through Wine; the tests are listed at test time,
# so that building needs no Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
