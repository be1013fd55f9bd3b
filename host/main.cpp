// flyover: the host program. Picks the job from the command line; the jobs
// live in their own files.
#include <cstdio>
#include <new>
#include <type_traits>
#include <variant>

#include "cli/command_line.h"
#include "cli/help_text.h"
#include "console/console.h"
#include "console/messages.h"
#include "jobs/bench.h"
#include "jobs/palette_command.h"
#include "jobs/recorder.h"
#include "window/interactive.h"

// Running out of memory is the one failure that throws: it ends the run with
// one line like any other failure, after the unwinding has removed every
// temporary file.
namespace {

int Run(int argc, char** argv) {
    const flyover::Command command = flyover::ParseCommandLine(argc, argv);
    return std::visit(
        [](const auto& job) -> int {
            using Job = std::decay_t<decltype(job)>;
            if constexpr (std::is_same_v<Job, flyover::UsageError>) {
                std::fprintf(stderr, "%s\n", job.message.c_str());
                return 2;
            } else if constexpr (std::is_same_v<Job, flyover::HelpCommand>) {
                std::fputs(flyover::HelpText(job.command).c_str(), stdout);
                return 0;
            } else if constexpr (std::is_same_v<Job, flyover::VersionCommand>) {
                std::fputs(flyover::VersionText(), stdout);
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
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): only the printing could throw.
int main(int argc, char** argv) {
    flyover::KeepUnseenMessages();
    int exitCode = 1;
    try {
        exitCode = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("flyover: out of memory\n", stderr);
    }
    flyover::ShowUnseenMessages(exitCode);
    return exitCode;
}
