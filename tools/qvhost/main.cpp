// qvhost: loads a module file as a host does, shows its description,
// renders MIDI through its plugin, and plays it live on JACK.
#include <cstdio>

#include "tools/qvhost/run_qvhost.h"

int main(int argc, char** argv) { return runQvhost({argv + 1, argv + argc}, stdout, stderr); }
