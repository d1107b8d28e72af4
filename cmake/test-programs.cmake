# corvan_test_program(TARGET [HEADER...])
#   Marks TARGET as a test program. Its own sources are compiled with light
#   optimisation and line tables only (the code under test keeps the
#   configuration's flags), and GoogleTest's header, with the HEADERs
#   given, is compiled once for the program instead of once per source.
function(corvan_test_program target)
    target_compile_options(${target} PRIVATE -O1 -g1)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${ARGN})
endfunction()

# The headers the Qt test programs share.
set(CORVAN_QT_TEST_HEADERS <QApplication> <QSignalSpy> <QTest> <QWidget>)
