# The part of the mingw-w64 toolchain files that does not depend on the
# target processor; SETUP_TRIPLET names it.
set(CMAKE_C_COMPILER ${SETUP_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SETUP_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SETUP_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${SETUP_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# ctest and gtest_discover_tests run the Windows programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-in-wine.sh)
