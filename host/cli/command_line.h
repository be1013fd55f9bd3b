// The flyover command line.
//
//   flyover [--seed N] [--module PATH] [--palette FILE] ...    the window
//   flyover play FILE [the window's flags]                     FILE in the window
//   flyover record [--seed N] [--frames N] [--script FILE] [--gif FILE] ...
//   flyover bench [--frames N] [--seed N] [--module PATH]
//   flyover demo [--seed N] [--gif FILE] [--output-dir DIR] ...
//   flyover palette [--seed N] [--module PATH]
//   flyover share FILE [--seed N] [--base URL]                 FILE as a link
//   flyover help [COMMAND] | --help | -h
//   flyover --version | -V | version
//
// Every command also takes -h / --help (its own help) and -q / --quiet. The
// window, also named by its word (flyover window ...), takes
// --dump-frame-on-pause FILE too, for its test, and leaves it out of the help.
//
// The commands are one table (command_line.cpp): each command once, with its
// word, synopsis, help, flags, the checks its flags cannot make alone, what
// the build needs for it and the job it runs. The parser reads it, RunCommand
// runs by it, and the help, the manual page and the shell completion are
// written from it (cli/help_text.h), so they cannot disagree.
//
// A flag takes its value as the next argument or after '=' (--seed=5); a
// switch (--quiet) takes none. Each flag at most once; numbers are plain
// decimal digits; "--" ends the flags (what follows is play's FILE, or
// refused). Anything else is a UsageError whose message is one line, for exit
// code 2; an unknown command or flag names the nearest valid one when one is
// near (cli/nearest_name.h). A build without the video writer turns --video
// away with such an error too.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jobs/bench.h"
#include "jobs/palette_command.h"
#include "jobs/recorder.h"
#include "jobs/share_command.h"
#include "window/interactive.h"

namespace flyover {

// The help: of every command when `command` is empty, else of the command
// named by its word ("record"; "window" for the window).
struct HelpCommand {
    std::string command;
};
struct VersionCommand {};
struct UsageError {
    std::string message;
};

using Command =
    std::variant<UsageError, HelpCommand, VersionCommand, InteractiveOptions, RecordOptions,
                 BenchOptions, DemoOptions, PaletteOptions, ShareOptions>;

Command ParseCommandLine(int argc, const char* const* argv);
// Runs what ParseCommandLine gave: prints a usage error (exit code 2), the
// help or the version, or runs the command's job (under its --quiet) and
// returns its exit code.
int RunCommand(const Command& command);

// The command line as the help, the manual page and the completion show it:
// what this build offers, hidden flags left out.
struct FlagDoc {
    std::string_view name;          // "--seed"; "-h, --help" for the help
    std::string_view value;         // "N", "FILE"; empty for a switch
    std::string meaning;            // lines of at most 60 characters; empty: the
                                    // command's description says what it does
    std::string_view endings = {};  // "gpl pal": a FILE's usual endings, or empty
};

struct CommandDoc {
    std::string name;            // "flyover record"
    std::string word;            // "record"; "window" for the window
    std::string description;     // lines of at most 74 characters
    bool preformatted;           // a table, not prose: keep its lines
    std::vector<FlagDoc> flags;  // in the usage line's order
};

std::vector<CommandDoc> CommandDocs();
// Every described flag in the options section's order, the help last.
std::vector<FlagDoc> OptionDocs();
// The exit codes, one "CODE what" pair a line.
const char* ExitCodes();
// One paragraph about this build (what it lacks), or null.
const char* BuildNote();

// `flyover --version` (cli/version_text.cpp): "flyover 1.0.0" alone on the
// first line, then what this build has: the draw paths (the one the module
// takes on this processor marked), the video formats, the window, the image
// writers, one line each.
std::string VersionText();
// "1.0.0".
const char* VersionNumber();

}  // namespace flyover
