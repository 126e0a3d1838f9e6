// The program that owns the tests' precompiled headers (tests/CMakeLists.txt):
// built once, its headers reused by every test program.
#include <gtest/gtest.h>
