// flyover: the host program. Picks the job from the command line; the jobs
// live in their own files.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <variant>

#include "cli/command_line.h"
#include "cli/help_text.h"
#include "console/messages.h"
#include "files/file_system.h"
#include "jobs/bench.h"
#include "jobs/palette_command.h"
#include "jobs/recorder.h"
#include "window/interactive.h"

// Running out of memory is the one failure that throws: it ends the run with
// one line like any other failure, after the unwinding has removed every
// temporary file.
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

int Run(int argc, char** argv) {
    const flyover::Command command = flyover::ParseCommandLine(argc, argv);
    const int code = std::visit(
        [](const auto& job) -> int {
            using Job = std::decay_t<decltype(job)>;
            if constexpr (std::is_same_v<Job, flyover::UsageError>) {
                std::fprintf(stderr, "%s\n", job.message.c_str());
                return 2;
            } else if constexpr (std::is_same_v<Job, flyover::HelpCommand>) {
                flyover::PrintResult(flyover::HelpText(job.command));
                return 0;
            } else if constexpr (std::is_same_v<Job, flyover::VersionCommand>) {
                flyover::PrintResult(flyover::VersionText());
                return 0;
            } else if constexpr (std::is_same_v<Job, flyover::PaletteOptions>) {
                return flyover::RunPalette(job);
            } else if constexpr (std::is_same_v<Job, flyover::InteractiveOptions>) {
                flyover::SetQuiet(job.quiet);
                return flyover::RunInteractive(job);
            } else if constexpr (std::is_same_v<Job, flyover::RecordOptions>) {
                flyover::SetQuiet(job.quiet);
                return flyover::RunRecord(job);
            } else if constexpr (std::is_same_v<Job, flyover::BenchOptions>) {
                return flyover::RunBench(job);
            } else {
                flyover::SetQuiet(job.quiet);
                return flyover::RunDemo(job);
            }
        },
        command);
    return FinishStandardOutput(command, code);
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): only the printing could throw.
int main(int argc, char** argv) {
    flyover::ClaimStandardDescriptors();
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("flyover: out of memory\n", stderr);
        return 1;
    }
}
