// qvvalidate: checks a module file of this format through its binary
// interface alone and says what holds and what does not.
#include <cstdio>

#include "tools/validate/run_qvvalidate.h"

int main(int argc, char** argv) { return runQvvalidate({argv + 1, argv + argc}, stdout, stderr); }
