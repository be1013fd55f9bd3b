// flyover: the host program. Runs the job that the command line names (the
// command table, cli/command_line.h); the jobs live in their own files.
#include <cstdio>
#include <new>

#include "cli/command_line.h"
#include "console/console.h"

// Running out of memory is the one failure that throws: it ends the run with
// one line like any other failure, after the unwinding has removed every
// temporary file.
// NOLINTNEXTLINE(bugprone-exception-escape): only the printing could throw.
int main(int argc, char** argv) {
    flyover::KeepUnseenMessages();
    int exitCode = 1;
    try {
        exitCode = flyover::RunCommand(flyover::ParseCommandLine(argc, argv));
    } catch (const std::bad_alloc&) {
        std::fputs("flyover: out of memory\n", stderr);
    }
    flyover::ShowUnseenMessages(exitCode);
    return exitCode;
}
