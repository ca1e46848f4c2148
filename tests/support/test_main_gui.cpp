// The main of the test executables that build widgets: the same main with a QApplication.
#define TOVIK_TEST_GUI
#include "tests/support/test_main.cpp"
