/*
 * Parses the arguments, runs the one command they name and turns the outcome into an exit status:
 * 0 when the command returns, usageStatus for a UsageError, 1 for another std::exception, with the
 * message written to err.
 */
#include "tools/run_qvhost.h"

#include <exception>

#include "tools/arguments.h"
#include "tools/commands.h"
#include "tools/play/play_command.h"
#include "tools/play/ports.h"

int runQvhost(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    try {
        const Invocation invocation = parseArguments(args);
        switch (invocation.command) {
        case Invocation::Command::Info:
            infoCommand(invocation.module);
            break;
        case Invocation::Command::Render:
            renderCommand(invocation.render);
            break;
        case Invocation::Command::Play:
            playCommand(invocation.play);
            break;
        case Invocation::Command::Ports:
            portsCommand();
            break;
        case Invocation::Command::Print:
            // fputs adds no line end, so the text has to bring its own.
            std::fputs(invocation.text.c_str(), out);
            break;
        }
        return 0;
    } catch (const UsageError& error) {
        // Handlers are tried in order, so the narrower one stands first.
        std::fprintf(err, "qvhost: %s\n", error.what());
        return usageStatus;
    } catch (const std::exception& error) {
        std::fprintf(err, "qvhost: %s\n", error.what());
        return 1;
    }
}
