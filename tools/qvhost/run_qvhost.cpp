/*
 * Turns an argument list into one Invocation and runs the single command it names.
 */
#include "tools/qvhost/run_qvhost.h"

#include "tools/common/command_line.h"
#include "tools/common/exit_status.h"
#include "tools/qvhost/arguments.h"
#include "tools/qvhost/info/info_command.h"
#include "tools/qvhost/play/play_command.h"
#include "tools/qvhost/play/ports.h"
#include "tools/qvhost/render/render_command.h"

int runQvhost(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    // Parsing happens inside the callable too, so its exceptions reach runProgram just as a
    // command's do.
    return runProgram("qvhost", err, [&] {
        const Invocation invocation = parseArguments(args);
        switch (invocation.command) {
        case Invocation::Command::Info: infoCommand(invocation.module); break;
        case Invocation::Command::Render: renderCommand(invocation.render); break;
        case Invocation::Command::Play: playCommand(invocation.play); break;
        case Invocation::Command::Ports: portsCommand(); break;
        // The text is written as it stands, with no newline added.
        case Invocation::Command::Print: std::fputs(invocation.text.c_str(), out); break;
        }
        // Reached by a command that returns; one that fails must throw.
        return exitSuccess;
    });
}
