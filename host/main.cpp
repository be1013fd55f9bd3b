// flyover: the host program. Picks the job from the command line; the jobs
// live in their own files.
#include <cstdio>
#include <type_traits>
#include <variant>

#include "cli/command_line.h"
#include "cli/help_text.h"
#include "cli/messages.h"
#include "flights/bench.h"
#include "flights/recorder.h"
#include "palette/palette_command.h"
#include "window/interactive.h"

// Only running out of memory throws here, which may end the program as it
// would anywhere.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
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
