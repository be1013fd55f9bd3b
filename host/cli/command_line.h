// The flyover command line.
//
//   flyover [--seed N] [--module PATH] [--palette FILE] [--size WxH]
//           [--fullscreen] [--output-dir DIR]                the window
//   flyover play FILE [the window's flags]                   FILE in the window
//   flyover record [--seed N] [--frames N] [--script FILE] [--gif FILE]
//                  [--png FILE] [--raw FILE] [--state FILE] [--scale K]
//                  [--module PATH] [--palette FILE]
//   flyover bench [--frames N] [--seed N] [--module PATH]
//   flyover demo [--seed N] [--scale K] [--module PATH] [--palette FILE]
//   flyover palette [--seed N] [--module PATH]
//   flyover help | --help | -h
//   flyover --version | version
//
// The window also takes --dump-frame-on-pause FILE, for its test, and
// leaves it out of the help.
//
// Each command's flags are one table (command_line.cpp) that the parser reads
// and the help is written from, so the two cannot disagree.
//
// A flag takes its value as the next argument or after '=' (--seed=5). Each
// flag at most once; numbers are plain decimal digits; a switch
// (--fullscreen) takes no value. Anything else is a
// UsageError whose message is one line, for exit code 2. A build without the
// image writers (FLYOVER_IMAGE_OUTPUT 0) turns --gif, --png and demo away
// with such an error too.
#pragma once

#include <string>
#include <variant>

#include "flights/bench.h"
#include "flights/recorder.h"
#include "palette/palette_command.h"
#include "window/interactive.h"

namespace flyover {

struct HelpCommand {};
struct VersionCommand {};
struct UsageError {
    std::string message;
};

using Command = std::variant<UsageError, HelpCommand, VersionCommand, InteractiveOptions,
                             RecordOptions, BenchOptions, DemoOptions, PaletteOptions>;

Command ParseCommandLine(int argc, const char* const* argv);

const char* UsageText();

// "flyover 1.0.0": the project's version, one line.
const char* VersionText();

}  // namespace flyover
