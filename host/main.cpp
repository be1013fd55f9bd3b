// flyover: the host program. Runs the job that the command line names (the
// command table, cli/command_line.h); the jobs live in their own files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <variant>

#include "cli/command_line.h"
#include "console/console.h"
#include "console/messages.h"
#include "files/file_system.h"

namespace {

// The jobs whose result is what they print on standard output.
bool PrintsResult(const flyover::Command& command) {
    return std::holds_alternative<flyover::HelpCommand>(command) ||
           std::holds_alternative<flyover::VersionCommand>(command) ||
           std::holds_alternative<flyover::BenchOptions>(command) ||
           std::holds_alternative<flyover::PaletteOptions>(command);
}

// A result that did not reach standard output (closed, a full disk) is a
// failure, as it is for a recording written to '-'.
int FinishStandardOutput(const flyover::Command& command, int code) {
    int reason = flyover::ResultWriteError();
    if (reason == 0 && PrintsResult(command) && flyover::StandardDescriptorClosed(1)) {
        reason = EBADF;
    }
    errno = 0;
    if (reason == 0 && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)) {
        reason = errno != 0 ? errno : EIO;
    }
    if (reason == 0) {
        return code;
    }
    flyover::PrintMessage(std::string("cannot write 'standard output': ") + std::strerror(reason));
    return code == 0 ? 1 : code;
}

}  // namespace

// Running out of memory is the one failure that throws: it ends the run with
// one line like any other failure, after the unwinding has removed every
// temporary file.
// NOLINTNEXTLINE(bugprone-exception-escape): only the printing could throw.
int main(int argc, char** argv) {
    flyover::ClaimStandardDescriptors();
    flyover::KeepUnseenMessages();
    int exitCode = 1;
    try {
        const flyover::Command command = flyover::ParseCommandLine(argc, argv);
        exitCode = FinishStandardOutput(command, flyover::RunCommand(command));
    } catch (const std::bad_alloc&) {
        std::fputs("flyover: out of memory\n", stderr);
    }
    flyover::ShowUnseenMessages(exitCode);
    return exitCode;
}
