// qvhost: loads a module file as a host does, shows its description,
// renders MIDI through its plugin, and plays it live on JACK.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/play/play_command.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == "info") {
            infoCommand(args[1]);
            return 0;
        }
        if (args.size() >= 2 && args[0] == "render") {
            renderCommand(parseRender({args.begin() + 1, args.end()}));
            return 0;
        }
        if (args.size() >= 2 && args[0] == "play") {
            playCommand(parsePlay({args.begin() + 1, args.end()}));
            return 0;
        }
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "help")) {
            std::fputs(usageText, stdout);
            return 0;
        }
        std::fputs(usageText, stderr);
        return 2;
    } catch (const UsageError& error) {
        std::fprintf(stderr, "qvhost: %s\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qvhost: %s\n", error.what());
        return 1;
    }
}
