# What the tests of a cross build need from the build machine, built for the
# target: GoogleTest from the source that Debian's googletest package ships,
# and the header-only JSON library from the build machine's headers.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Only the JSON headers, not the rest of the build machine's include folder.
set(_json_include ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_json_include})
file(CREATE_LINK /usr/include/nlohmann ${_json_include}/nlohmann SYMBOLIC)
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${_json_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)
set(nlohmann_json_FOUND TRUE)
set(nlohmann_json_DIR ${_json_include})

# The test programs run on the target system (for Windows: under Wine, see
# scripts/test-windows.sh); their tests are listed when ctest runs, not
# while building.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_SYSTEM_NAME STREQUAL "Windows")
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/run-in-wine.sh)
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# One program file that carries its run-time libraries.
add_link_options(-static -static-libgcc -static-libstdc++)
