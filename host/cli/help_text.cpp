#include "cli/help_text.h"

#include <set>
#include <string_view>
#include <vector>

#include "cli/command_line.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kMeaningColumn = 18;

std::string FlagItem(const FlagDoc& flag) {
    std::string item(flag.name);
    if (!flag.value.empty()) {
        item.append(" ").append(flag.value);
    }
    return item;
}

// "  flyover record [--seed N] ...", wrapped under the first flag.
std::string UsageLines(const CommandDoc& command) {
    const std::string start = "  " + command.name;
    std::string text;
    std::string line = start;
    for (const FlagDoc& flag : command.flags) {
        const std::string item = std::string("[").append(FlagItem(flag)).append("]");
        if (line.size() + 1 + item.size() > kHelpWidth && line.size() > start.size()) {
            text += line + "\n";
            line = std::string(start.size(), ' ');
        }
        line += " " + item;
    }
    return text + line + "\n";
}

// Each line of `text` after `indent`, the first after `first` instead.
std::string Indented(const std::string& first, const std::string& indent, std::string_view text) {
    std::string out;
    Lines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        out += (lines.number() == 1 ? first : indent) + std::string(line) + "\n";
    }
    return out;
}

std::string OptionLines(const FlagDoc& flag) {
    std::string first = "  " + FlagItem(flag);
    first += first.size() < kMeaningColumn ? std::string(kMeaningColumn - first.size(), ' ')
                                           : "\n" + std::string(kMeaningColumn, ' ');
    return Indented(first, std::string(kMeaningColumn, ' '), flag.meaning);
}

std::string ExitCodeLines() {
    std::string text =
        "exit codes (in every mode; a recording that is stopped keeps the frames\n"
        "recorded so far):\n";
    Lines lines(ExitCodes());
    std::string_view line;
    while (lines.Next(line)) {
        const std::size_t space = line.find(' ');
        std::string code = "  " + std::string(line.substr(0, space));
        code.resize(8, ' ');
        text += code + std::string(line.substr(space + 1)) + "\n";
    }
    return text;
}

const std::string kDescriptionIndent(6, ' ');

std::string CommandSection(const CommandDoc& command) {
    std::string text = UsageLines(command);
    return text.append(Indented(kDescriptionIndent, kDescriptionIndent, command.description));
}

// Roff: backslashes and hyphens escaped, and no line that starts with a
// control character.
std::string Roff(std::string_view text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

// Lines joined into one paragraph, for man to fill.
std::string Joined(std::string_view text) {
    std::string out;
    Lines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        out.append(out.empty() ? "" : " ").append(line);
    }
    return out;
}

std::string RoffFlag(const FlagDoc& flag) {
    std::string out;
    // "-h, --help": each spelling bold.
    std::string_view names = flag.name;
    for (std::size_t comma = names.find(", "); comma != std::string_view::npos;
         comma = names.find(", ")) {
        out += "\\fB" + Roff(names.substr(0, comma)) + "\\fR, ";
        names.remove_prefix(comma + 2);
    }
    out += "\\fB" + Roff(names) + "\\fR";
    if (!flag.value.empty()) {
        out += " \\fI" + Roff(flag.value) + "\\fR";
    }
    return out;
}

std::string RoffSynopsis(const CommandDoc& command) {
    std::string out = ".PP\n\\fB" + Roff(command.name) + "\\fR";
    for (const FlagDoc& flag : command.flags) {
        out += " [" + RoffFlag(flag) + "]";
    }
    return out + "\n";
}

// The words a shell offers after each command: its flags, and for the window
// (no command word) the commands too.
std::string CompletionWords(const CommandDoc& command) {
    std::string out;
    for (const FlagDoc& flag : command.flags) {
        out.append(out.empty() ? "" : " ").append(flag.name);
    }
    return out + " --help";
}

// "--a|--b", for a case pattern.
std::string Alternatives(const std::set<std::string_view>& names) {
    std::string out;
    for (const std::string_view name : names) {
        out.append(out.empty() ? "" : "|").append(name);
    }
    return out;
}

// The help's own section, and the version's.
std::string HelpSection() {
    return "  flyover help [COMMAND]\n" +
           Indented(kDescriptionIndent, kDescriptionIndent,
                    "this help, or one command's (window, record, ...); every command\n"
                    "also takes -h or --help");
}

std::string VersionSection() {
    return "  flyover -V, --version\n" +
           Indented(kDescriptionIndent, kDescriptionIndent, "the version, one line");
}

// "--quiet" for "-q, --quiet": the spelling that the commands' flags use.
std::string_view LongName(std::string_view name) {
    const std::size_t comma = name.rfind(", ");
    return comma == std::string_view::npos ? name : name.substr(comma + 2);
}

}  // namespace

std::string HelpText() {
    std::string text = "flyover: fly over a random fractal landscape.\n";
    text += "\nusage:\n";
    for (const CommandDoc& command : CommandDocs()) {
        text += CommandSection(command);
    }
    text += HelpSection() + VersionSection();
    if (BuildNote() != nullptr) {
        text.append("\n").append(BuildNote()).append("\n");
    }
    text += "\noptions:\n";
    for (const FlagDoc& flag : OptionDocs()) {
        text += OptionLines(flag);
    }
    return text + "\n" + ExitCodeLines();
}

std::string HelpText(const std::string& command) {
    if (command == "version") {
        const std::vector<FlagDoc> options = OptionDocs();
        return "usage:\n" + VersionSection() + "\noptions:\n" + OptionLines(options.back()) + "\n" +
               ExitCodeLines();
    }
    for (const CommandDoc& doc : CommandDocs()) {
        if (doc.word != command) {
            continue;
        }
        std::string text = "usage:\n" + CommandSection(doc) + "\noptions:\n";
        for (const FlagDoc& flag : OptionDocs()) {
            bool taken = flag.name == "-h, --help";
            for (const FlagDoc& own : doc.flags) {
                taken = taken || own.name == LongName(flag.name);
            }
            if (taken) {
                text += OptionLines(flag);
            }
        }
        return text + "\n" + ExitCodeLines();
    }
    return HelpText();
}

std::string ManPageText(std::string_view date) {
    std::string page =
        ".\\\" Written by flyover_docs from flyover's flag tables; edit those, not this.\n"
        ".TH FLYOVER 1 \"" +
        std::string(date) +
        "\" \"flyover\" \"User Commands\"\n"
        ".nh\n"
        ".ad l\n"
        ".SH NAME\n"
        "flyover \\- fly over a random fractal landscape\n"
        ".SH SYNOPSIS\n";
    for (const CommandDoc& command : CommandDocs()) {
        page += RoffSynopsis(command);
    }
    page += ".PP\n\\fBflyover help\\fR [\\fICOMMAND\\fR]\n";
    page += ".PP\n\\fBflyover \\-\\-version\\fR\n";
    page +=
        ".SH DESCRIPTION\n"
        "flyover loads the terrain module, flies its camera over a random fractal landscape "
        "and shows it in a window, or renders a flight without one to GIF, PNG, raw frames "
        "or a flight state. The same seed and flight give the same frames on every build.\n";
    if (BuildNote() != nullptr) {
        page += ".PP\n" + Roff(Joined(BuildNote())) + "\n";
    }
    page += ".SH COMMANDS\n";
    for (const CommandDoc& command : CommandDocs()) {
        page += ".SS \"" + Roff(command.name) + "\"\n";
        if (command.preformatted) {
            page += ".nf\n" + Roff(command.description) + "\n.fi\n";
        } else {
            page += Roff(Joined(command.description)) + "\n";
        }
    }
    page +=
        ".SS \"flyover help\"\n"
        "This help, or with \\fICOMMAND\\fR (window, record, ...) one command's. Every command "
        "also takes \\fB\\-h\\fR or \\fB\\-\\-help\\fR.\n"
        ".SS \"flyover \\-\\-version\"\n"
        "The version, one line.\n"
        ".SH OPTIONS\n";
    for (const FlagDoc& flag : OptionDocs()) {
        page += ".TP\n" + RoffFlag(flag) + "\n" + Roff(Joined(flag.meaning)) + "\n";
    }
    page +=
        ".SH \"EXIT STATUS\"\n"
        "The same in every mode; a recording that is stopped keeps the frames recorded so far.\n";
    Lines lines(ExitCodes());
    std::string_view line;
    while (lines.Next(line)) {
        const std::size_t space = line.find(' ');
        page += ".TP\n.B " + std::string(line.substr(0, space)) + "\n" +
                Roff(line.substr(space + 1)) + "\n";
    }
    return page;
}

std::string BashCompletionText() {
    std::string commands;
    for (const CommandDoc& command : CommandDocs()) {
        if (command.word != "window") {
            commands += command.word + " ";
        }
    }
    commands += "help";
    std::string script =
        "# bash completion for flyover, written by flyover_docs from its flag tables.\n"
        "_flyover() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command=window\n"
        "    if [[ $COMP_CWORD -gt 1 && ${COMP_WORDS[1]} != -* ]]; then\n"
        "        command=${COMP_WORDS[1]}\n"
        "    fi\n"
        "    if [[ $command == help ]]; then\n"
        "        if [[ $COMP_CWORD -eq 2 ]]; then\n"
        "            COMPREPLY=($(compgen -W \"window " +
        commands +
        "\" -- \"$cur\"))\n"
        "        fi\n"
        "        return\n"
        "    fi\n"
        "    case $prev in\n";
    // A value after a flag that takes one: file names for files, nothing to
    // offer for numbers.
    std::set<std::string_view> files;
    std::set<std::string_view> numbers;
    for (const CommandDoc& command : CommandDocs()) {
        for (const FlagDoc& flag : command.flags) {
            if (flag.value == "FILE" || flag.value == "PATH") {
                files.insert(flag.name);
            } else if (!flag.value.empty()) {
                numbers.insert(flag.name);
            }
        }
    }
    script += "        " + Alternatives(files) +
              ")\n"
              "            compopt -o filenames 2>/dev/null\n"
              "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
              "            return\n"
              "            ;;\n"
              "        " +
              Alternatives(numbers) +
              ")\n"
              "            return\n"
              "            ;;\n"
              "    esac\n"
              "    local words\n"
              "    case $command in\n";
    for (const CommandDoc& command : CommandDocs()) {
        script.append("        ").append(command.word).append(") words=\"");
        script.append(CompletionWords(command)).append("\" ;;\n");
    }
    script +=
        "        *) return ;;\n"
        "    esac\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        words=\"" +
        commands +
        " --version $words\"\n"
        "    fi\n"
        "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        "}\n"
        "complete -F _flyover flyover\n";
    return script;
}

}  // namespace flyover
