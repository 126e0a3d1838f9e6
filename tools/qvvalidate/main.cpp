// qvvalidate: checks a module file of this format through its binary
// interface alone and says what holds and what does not.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/qvvalidate/run_qvvalidate.h"

#if defined(_WIN32)
#include <windows.h>

#include <shellapi.h>

#include "host/utf8_path.h"

// The arguments as typed, in UTF-8: the narrow ones are in the ANSI code page.
int main() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(utf8Of(std::filesystem::path(words[i])));
    }
    LocalFree(words);
    return runQvvalidate(args, stdout, stderr);
}
#else
int main(int argc, char** argv) { return runQvvalidate({argv + 1, argv + argc}, stdout, stderr); }
#endif
