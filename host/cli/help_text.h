// What the command line's tables (cli/command_line.h) say, written out three
// ways: the help that `flyover help` prints, the manual page flyover.1 (roff,
// for man), and a bash completion script. All three come from CommandDocs and
// OptionDocs, so they list the same commands and flags with the same words.
//
// The build writes the manual page and the completion with the flyover_docs
// tool (cli/docs_main.cpp): targets flyover_man (man/flyover.1) and
// flyover_completion (completion/flyover) in the build folder.
#pragma once

#include <string>
#include <string_view>

namespace flyover {

// Every command, every option, the exit codes.
std::string HelpText();
// One command's help, by its word ("record", "window", "version"); the
// whole help for "help" and for a word that names no command of this build.
std::string HelpText(const std::string& command);

// The manual page, dated `date` (YYYY-MM-DD; the build gives the last
// commit's day, so that two builds of one commit write the same page), or
// undated when it is empty.
std::string ManPageText(std::string_view date = {});
std::string BashCompletionText();

}  // namespace flyover
