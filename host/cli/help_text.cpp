/*
 * Turns the command and flag tables into three texts: the terminal help, a manual page in roff and
 * a bash completion script. The public functions call CommandDocs and OptionDocs afresh, build one
 * string from small section helpers and hand it back; no state is kept between calls. Roff text
 * passes two stages: helpers escape plain text and add the markup, then ManPageText sends the
 * joined page through FilledPage, which wraps text lines and leaves requests and no-fill blocks
 * alone. Escaping has to come before wrapping, because wrapping can move a word to the start of a
 * line, where roff would read a leading dot as a request.
 */
#include "cli/help_text.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "output/video_writer.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

// Only the usage lines are wrapped to this width in code; descriptions and meanings fit because
// their lines are kept short in the tables.
constexpr std::size_t kHelpWidth = 80;
// Meanings start after 18 characters, so a meaning line of the permitted 60 ends at column 78,
// still within kHelpWidth.
constexpr std::size_t kMeaningColumn = 18;

// "--seed N" for a flag with a value, "--quiet" for a switch. The plain-text form; RoffFlag is its
// marked-up counterpart.
std::string FlagItem(const FlagDoc& flag) {
    std::string item(flag.name);
    if (!flag.value.empty()) {
        item.append(" ").append(flag.value);
    }
    return item;
}

// "  flyover record [--seed N] ...", wrapped under the first flag.
std::string UsageLines(const CommandDoc& command) {
    // Its length also sets the hanging indent: "  flyover record" is 16 characters, so
    // continuation lines get 16 spaces plus the one before each item, and the brackets line up.
    const std::string start = "  " + command.name;
    std::string text;
    std::string line = start;
    for (const FlagDoc& flag : command.flags) {
        const std::string item = std::string("[").append(FlagItem(flag)).append("]");
        // The added 1 is the space before the item. The second condition keeps at least one flag
        // on each line: without it, an item too wide for any line would leave a line with only the
        // command name or only blanks.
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
    // The two prefixes differ only for OptionLines, whose first line carries the flag itself;
    // CommandSection passes the same indent twice.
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
    // "  --seed N" is 10 characters, so 8 spaces bring it to the meaning column. From 18
    // characters on no gap would be left between flag and meaning, so the meaning begins on a line
    // of its own.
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
        // Splits "130 what" at its first space. Every line of ExitCodes must have one: without it,
        // find gives npos, npos + 1 wraps to 0 and the whole line would appear as both code and
        // text.
        const std::size_t space = line.find(' ');
        std::string code = "  " + std::string(line.substr(0, space));
        // Two blanks, the code and padding make 8 characters, so the texts align for codes of one
        // to three digits. A code of more than six would be cut short.
        code.resize(8, ' ');
        text += code + std::string(line.substr(space + 1)) + "\n";
    }
    return text;
}

// Description lines of at most 74 characters plus these 6 end at column 80.
const std::string kDescriptionIndent(6, ' ');

std::string CommandSection(const CommandDoc& command) {
    std::string text = UsageLines(command);
    return text.append(Indented(kDescriptionIndent, kDescriptionIndent, command.description));
}

// Roff: backslashes and hyphens escaped, and no line that starts with a
// control character.
std::string Roff(std::string_view text) {
    std::string out;
    // Starts true, so the argument is treated as the beginning of a line even if the caller puts
    // it in the middle of one. The \& this may add has no width and does not show there.
    bool lineStart = true;
    for (const char c : text) {
        // A leading dot or apostrophe would make roff take the line as a request and drop it from
        // the text; ".gpl" becomes "\&.gpl".
        if (lineStart && (c == '.' || c == '\'')) {
            out += "\\&";
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            // An unescaped hyphen may be typeset as a typographic one; \- keeps "--seed"
            // searchable and fit to copy from the page.
            out += "\\-";
        } else {
            out += c;
        }
        // Tracked across newlines because preformatted descriptions and the manual's examples come
        // in as several lines at once.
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

// Roff text (already escaped) filled into lines of at most 80 bytes, as
// manual pages keep their source lines; a word longer than that stands alone.
std::string Filled(std::string_view roff) {
    constexpr std::size_t kWidth = 80;
    std::string out;
    std::size_t lineLength = 0;
    Words words(roff);
    std::string_view word;
    while (words.Next(word)) {
        // With 75 bytes on the line, a word of 4 still fits (75 + 1 + 4 = 80) and one of 5 starts
        // a new line. A word that opens a line is not measured, which is how an overlong one gets
        // through. Lengths are of the roff source, so font changes and escapes count too.
        if (lineLength > 0 && lineLength + 1 + word.size() > kWidth) {
            out += "\n";
            lineLength = 0;
        } else if (lineLength > 0) {
            out += " ";
            ++lineLength;
        }
        out.append(word);
        lineLength += word.size();
    }
    return out;
}

// Plain text, lines and all, as one paragraph of roff: each word escaped on
// its own, so that none starts a line with a control character once the page
// is filled (FilledPage).
std::string RoffParagraph(std::string_view text) {
    const std::string joined = Joined(text);
    std::string escaped;
    Words words(joined);
    std::string_view word;
    while (words.Next(word)) {
        escaped.append(escaped.empty() ? "" : " ").append(Roff(word));
    }
    return escaped;
}

// Every text line of the page filled (Filled), requests and the lines of
// no-fill blocks (.nf to .fi, .EX to .EE) kept as they are.
std::string FilledPage(std::string_view page) {
    std::string out;
    bool noFill = false;
    Lines lines(page);
    std::string_view line;
    while (lines.Next(line)) {
        // The flag changes before the line is judged, but the closing request is kept all the
        // same, since it starts with a dot.
        if (line == ".nf" || line == ".EX") {
            noFill = true;
        } else if (line == ".fi" || line == ".EE") {
            noFill = false;
        }
        // The empty test must come before front(), which is undefined on an empty view. A leading
        // dot can be taken as a request because Roff has put \& before any that belongs to the
        // text.
        const bool keep = noFill || line.empty() || line.front() == '.';
        out.append(keep ? std::string(line) : Filled(line)).append("\n");
    }
    return out;
}

std::string RoffFlag(const FlagDoc& flag) {
    std::string out;
    // "-h, --help": each spelling bold.
    std::string_view names = flag.name;
    // For "-h, --help" the comma is at 2: the pass writes "-h" in bold and removes 4 characters,
    // leaving "--help" for the line after the loop. A flag with one spelling skips the loop.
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

// Gives one long line, however many flags there are. It begins with a font change and not a dot,
// so FilledPage wraps it.
std::string RoffSynopsis(const CommandDoc& command, bool first) {
    std::string out = std::string(first ? "" : ".PP\n") + "\\fB" + Roff(command.name) + "\\fR";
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
    // The help flag is added by hand, as every command takes it. A command without flags gets a
    // leading space, which compgen -W ignores when it splits the words.
    return out + " --help";
}

// "--a|--b", for a case pattern.
std::string Alternatives(const std::set<std::string_view>& names) {
    // The set keeps the names sorted and unique, so a flag that several commands share stands once
    // in the pattern and the script comes out the same on each build of the same tables.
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
           Indented(kDescriptionIndent, kDescriptionIndent,
                    "the version on its first line, then what this build has");
}

// "--quiet" for "-q, --quiet": the spelling that the commands' flags use.
std::string_view LongName(std::string_view name) {
    // In "-q, --quiet" the last ", " is at 2, so the name starts at 4. A name with one spelling is
    // returned whole.
    const std::size_t comma = name.rfind(", ");
    return comma == std::string_view::npos ? name : name.substr(comma + 2);
}

// Whether this build has `word`'s command and, when `flag` is not empty, that
// flag on it: the manual's examples show only what works.
bool BuildOffers(std::string_view word, std::string_view flag) {
    // CommandDocs lists only what this build offers, so a missing entry is the answer. The flag is
    // compared with the command's own spelling, so pass "--gif" and not a "-x, --long" pair.
    for (const CommandDoc& command : CommandDocs()) {
        if (command.word != word) {
            continue;
        }
        if (flag.empty()) {
            return true;
        }
        for (const FlagDoc& f : command.flags) {
            if (f.name == flag) {
                return true;
            }
        }
    }
    return false;
}

// One row of the manual's EXAMPLES section. Only `flag` is checked against the build: the video
// example also uses --script and --size, so name the flag most likely to be absent.
struct ManExample {
    std::string_view word;  // the command, and a flag it needs (or empty)
    std::string_view flag;
    const char* what;
    const char* lines;  // the command lines, one a line
};

// The texts state figures that the tables do not check: 350 steps in five seconds is 70 steps a
// second, and 640 x 480 at --scale 2 means a frame of 320 x 240. Change them together with those
// defaults.
constexpr ManExample kManExamples[] = {
    {"window", "--fullscreen",
     "Fly over the landscape of seed 42, full screen:", "flyover --seed 42 --fullscreen"},
    {"play", "", "Fly a flight script in the window:", "flyover play tour.flight"},
    {"record", "--gif", "Record five seconds (350 steps) of seed 7 as an animated GIF:",
     "flyover record --seed 7 --frames 350 --gif seven.gif"},
    {"record", "--video", "Record a flight script as a video of 1920 x 1440:",
     "flyover record --script tour.flight --video tour.mp4 --size 1920x1440"},
    {"record", "--png", "Write frame 699 alone, twice the size (640 x 480):",
     "flyover record --seed 7 --at 699 --png frame.png --scale 2"},
    {"record", "--raw", "A checksum of every frame's bytes, to compare two builds:",
     "flyover record --seed 7 --frames 70 --raw - | sha256sum"},
    {"palette", "", "Change the colours: print the built-in palette, edit it, fly with it:",
     "flyover palette > mine.gpl\nflyover --palette mine.gpl"},
    {"bench", "--json",
     "Time the module on this machine, for a script to read:", "flyover bench --json > bench.json"},
};

std::string RoffExamples() {
    std::string out = ".SH EXAMPLES\n";
    bool first = true;
    for (const ManExample& example : kManExamples) {
        if (BuildOffers(example.word, example.flag)) {
            // .EX to .EE marks a no-fill block, so FilledPage leaves the command lines unbroken
            // and they can be copied as they stand; .RS and .RE indent the block.
            out += (first ? "" : ".PP\n") + Roff(example.what) + "\n.RS\n.EX\n" +
                   Roff(example.lines) + "\n.EE\n.RE\n";
            // Cleared only once an example has been written, so that when the first rows are left
            // out there is still no paragraph break right after the heading.
            first = false;
        }
    }
    return out;
}

// What flyover reads besides its arguments: the environment and its files,
// where they lie in the installed tree (the packages' /usr).
std::string RoffEnvironmentAndFiles() {
    // These literals are roff already, with hyphens escaped by hand, and do not pass through Roff,
    // which would turn their font changes into visible text. Escape new hyphens here in the same
    // way.
    std::string out =
        ".SH ENVIRONMENT\n"
        ".TP\n.B XDG_CONFIG_HOME\n"
        "Where \\fIuser\\-dirs.dirs\\fR is (default \\fI$HOME/.config\\fR): its "
        "XDG_PICTURES_DIR is the window's default \\fB\\-\\-output\\-dir\\fR.\n"
        ".TP\n.B HOME\nThe home folder, for the default above and for \\fI$HOME\\fR in "
        "\\fIuser\\-dirs.dirs\\fR.\n";
    // These variables matter only to the window. In the DISPLAY tag, \fR drops out of the .B bold
    // for the comma and \fB returns to it.
    if (BuildOffers("window", "")) {
        out +=
            ".TP\n.B DISPLAY\\fR, \\fBWAYLAND_DISPLAY\n"
            "The display the window opens on; without either, the window is refused and the "
            "headless commands (record, demo) still work.\n"
            ".TP\n.B SDL_VIDEODRIVER\n"
            "The window's video driver, when set (else the real displays are tried).\n";
    }
    out +=
        ".SH FILES\n"
        ".TP\n.I /usr/lib/ARCH/libterrainview.so.1\n"
        "The terrain module. flyover loads the one beside itself, as in the build folder, "
        "else the one in the library folder of the tree it is installed in; "
        "\\fB\\-\\-module\\fR names another.\n"
        ".TP\n.I /usr/lib/ARCH/flyover/\n"
        "flyover's parts, loaded when needed: the window (\\fIlibflyover_window.so\\fR) and "
        "the video writer (\\fIlibflyover_video.so\\fR); beside flyover in a build folder.\n"
        ".TP\n.I $XDG_CONFIG_HOME/user\\-dirs.dirs\n"
        "Names the Pictures folder, the window's default \\fB\\-\\-output\\-dir\\fR.\n"
        ".TP\n.I /usr/share/terrainview/palettes/terrainview.gpl\n"
        "The built\\-in palette as a GIMP palette, as \\fBflyover palette\\fR prints it; "
        "\\fB\\-\\-palette\\fR reads such files (\\fI.gpl\\fR, or JASC \\fI.pal\\fR).\n"
        ".TP\n.I *.flight\n"
        "Flight scripts, one line a step, for \\fBplay\\fR and \\fB\\-\\-script\\fR; the "
        "format is in \\fI/usr/share/doc/flyover/docs/flight\\-script.md\\fR.\n"
        ".TP\n.I /usr/share/bash\\-completion/completions/flyover\n"
        "The bash completion, written from the same table as this page.\n";
    return out;
}

// .BR alternates bold and roman: the page's name in bold, its section and the comma in roman.
std::string RoffSeeAlso() {
    return ".SH \"SEE ALSO\"\n"
           ".BR ffmpeg (1),\n"
           ".BR gimp (1),\n"
           ".BR pkg\\-config (1)\n"
           ".PP\n"
           "\\fI/usr/share/doc/flyover/README.md\\fR; for programs that load the module, the "
           "headers in \\fI/usr/include/terrainview/\\fR and the examples in "
           "\\fI/usr/share/doc/libterrainview\\-dev/examples/\\fR.\n";
}

std::string RoffDescription() {
    std::string out =
        ".SH DESCRIPTION\n"
        "flyover loads the terrain module, flies its camera over a random fractal landscape "
        "and shows it in a window, or renders a flight without one: to an animated GIF, PNG "
        "pictures, a video (" +
        Roff(VideoEndings(true)) +
        "), raw frames or a flight state. The same seed and flight give the same frames on "
        "every build.\n";
    // BuildNote is null when there is nothing to say about the build; the paragraph and its break
    // are then left out together.
    if (BuildNote() != nullptr) {
        out += ".PP\n" + RoffParagraph(BuildNote()) + "\n";
    }
    return out;
}

std::string RoffCommands() {
    std::string out = ".SH COMMANDS\n";
    for (const CommandDoc& command : CommandDocs()) {
        out += ".SS \"" + Roff(command.name) + "\"\n";
        if (command.preformatted) {
            // The .nf pair works twice: it stops FilledPage from wrapping the table here and man
            // from filling it later. Roff gets the whole text at once and guards the start of each
            // line itself.
            out += ".nf\n" + Roff(command.description) + "\n.fi\n";
        } else {
            out += RoffParagraph(command.description) + "\n";
        }
    }
    return out +
           ".SS \"flyover help\"\n"
           "This help, or with \\fICOMMAND\\fR (window, record, ...) one command's. Every "
           "command also takes \\fB\\-h\\fR or \\fB\\-\\-help\\fR.\n"
           ".SS \"flyover \\-\\-version\"\n"
           "The version, and what this build has.\n";
}

std::string RoffOptionsAndExitStatus() {
    std::string out = ".SH OPTIONS\n";
    for (const FlagDoc& flag : OptionDocs()) {
        // .TP takes the next line as the tag and what follows as its indented body, so flag and
        // meaning must stay on separate lines.
        out += ".TP\n" + RoffFlag(flag) + "\n" + RoffParagraph(flag.meaning) + "\n";
    }
    out +=
        ".SH \"EXIT STATUS\"\n"
        "The same in every mode; a recording that is stopped keeps the frames recorded so "
        "far.\n";
    Lines lines(ExitCodes());
    std::string_view line;
    while (lines.Next(line)) {
        // The same split as in ExitCodeLines, with the same need for a space in each line.
        const std::size_t space = line.find(' ');
        out += ".TP\n.B " + std::string(line.substr(0, space)) + "\n" +
               Roff(line.substr(space + 1)) + "\n";
    }
    return out;
}

}  // namespace

std::string HelpText() {
    std::string text = "flyover: fly over a random fractal landscape.\n";
    text += "\nusage:\n";
    for (const CommandDoc& command : CommandDocs()) {
        text += CommandSection(command);
    }
    // These two are written by hand and follow the commands from the table, just as ManPageText
    // adds them to its synopsis.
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
    // Handled before the search because the version's section is not taken from CommandDocs. Its
    // only option is the help flag, which OptionDocs puts last; back() relies on that order and on
    // the list not being empty.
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
            // The help flag is shown for every command without being looked up among the command's
            // own flags.
            bool taken = flag.name == "-h, --help";
            for (const FlagDoc& own : doc.flags) {
                // OptionDocs may give two spellings where the command's table has the long one:
                // "-q, --quiet" has to be cut to "--quiet" to match.
                taken = taken || own.name == LongName(flag.name);
            }
            if (taken) {
                text += OptionLines(flag);
            }
        }
        return text + "\n" + ExitCodeLines();
    }
    // A word that no command has, the empty one included, gets the whole help and not an error.
    return HelpText();
}

std::string ManPageText(std::string_view date) {
    // The date goes in as given. When it is empty the quotes remain, so the version and the
    // manual's title keep their places among the .TH arguments. .nh and .ad l stop man from
    // hyphenating words and stretching lines.
    std::string page =
        ".\\\" Written by flyover_docs from flyover's flag tables; edit those, not this.\n"
        ".TH FLYOVER 1 \"" +
        std::string(date) + "\" \"flyover " + VersionNumber() +
        "\" \"User Commands\"\n"
        ".nh\n"
        ".ad l\n"
        ".SH NAME\n"
        "flyover \\- fly over a random fractal landscape\n"
        ".SH SYNOPSIS\n";
    // One paragraph a command; the first needs no break after the heading.
    bool first = true;
    for (const CommandDoc& command : CommandDocs()) {
        page += RoffSynopsis(command, first);
        first = false;
    }
    page += ".PP\n\\fBflyover help\\fR [\\fICOMMAND\\fR]\n";
    page += ".PP\n\\fBflyover \\-\\-version\\fR\n";
    // The sections are joined first and filled in one pass, so FilledPage sees each no-fill block
    // from its opening to its closing request.
    return FilledPage(page + RoffDescription() + RoffCommands() + RoffOptionsAndExitStatus() +
                      RoffEnvironmentAndFiles() + RoffExamples() + RoffSeeAlso());
}

namespace {

// What a flag's value is, for the completion: files (with the endings they
// usually have, or any), folders, video formats, or nothing to offer.
enum class ValueKind { kNone, kFiles, kFolders, kVideoFormats };

// The placeholder shown in the help also decides the completion: renaming FILE in the table would
// end file completion for that flag. kNone covers both switches and values such as N; the caller
// tells them apart by whether the value is empty.
ValueKind KindOf(const FlagDoc& flag) {
    if (flag.value == "FILE" || flag.value == "PATH") {
        return ValueKind::kFiles;
    }
    if (flag.value == "DIR") {
        return ValueKind::kFolders;
    }
    if (flag.value == "FORMAT") {
        return ValueKind::kVideoFormats;
    }
    return ValueKind::kNone;
}

// The case arms for the word after a flag that takes a value: one arm for
// each set of endings, then folders, formats, and values with nothing to offer.
std::string CompletionValueArms() {
    // A vector and not a map, so the arms keep the order in which their endings first appear. The
    // views outlive the CommandDocs result they were read from, so names and endings must point to
    // longer-lived text such as literals.
    std::vector<std::pair<std::string_view, std::set<std::string_view>>> files;
    std::set<std::string_view> folders;
    std::set<std::string_view> formats;
    std::set<std::string_view> others;
    for (const CommandDoc& command : CommandDocs()) {
        for (const FlagDoc& flag : command.flags) {
            const ValueKind kind = KindOf(flag);
            if (kind == ValueKind::kFiles) {
                auto arm = std::find_if(files.begin(), files.end(),
                                        [&](const auto& a) { return a.first == flag.endings; });
                if (arm == files.end()) {
                    files.push_back({flag.endings, {}});
                    // push_back may move the elements, so the iterator from find_if has to be
                    // taken again before it is used.
                    arm = files.end() - 1;
                }
                arm->second.insert(flag.name);
            } else if (kind == ValueKind::kFolders) {
                folders.insert(flag.name);
            } else if (kind == ValueKind::kVideoFormats) {
                formats.insert(flag.name);
            } else if (!flag.value.empty()) {
                // Such a flag still needs an arm, one that returns at once; otherwise the flags
                // would be offered as its value. Switches get no arm, so the word after them is
                // completed as usual.
                others.insert(flag.name);
            }
        }
    }
    std::string arms;
    // Bash runs the first arm that matches, so a flag should have the same endings in each
    // command; with two sets it would stand in two arms and the second would not be reached.
    for (const auto& [endings, names] : files) {
        arms.append("        ").append(Alternatives(names));
        arms.append(")\n            _flyover_files \"$cur\"");
        if (!endings.empty()) {
            // Left unquoted in the script on purpose: "gpl pal" becomes two arguments, and
            // _flyover_files looks for each ending in turn.
            arms.append(" ").append(endings);
        }
        arms.append("\n            return\n            ;;\n");
    }
    std::string endings;
    for (const VideoFormatFacts& facts : kVideoFormats) {
        endings.append(endings.empty() ? "" : " ").append(facts.extension);
    }
    const std::pair<const std::set<std::string_view>*, std::string> rest[] = {
        {&folders, "_flyover_folders \"$cur\"\n            "},
        {&formats, "_flyover_words \"" + endings + "\" \"$cur\"\n            "},
        {&others, ""}};
    for (const auto& [names, action] : rest) {
        // An arm without a pattern is a syntax error in bash and would break the whole script, so
        // an empty group is left out.
        if (!names->empty()) {
            arms += "        " + Alternatives(*names) + ")\n            " + action +
                    "return\n            ;;\n";
        }
    }
    return arms;
}

// The endings of --script's files: play's FILE is a flight script too.
std::string_view FlightScriptEndings() {
    // play's FILE is an argument and has no FlagDoc of its own to ask. Without a --script flag the
    // result is empty, and _flyover_files then offers every file.
    for (const FlagDoc& flag : OptionDocs()) {
        if (flag.name == "--script") {
            return flag.endings;
        }
    }
    return {};
}

// Offers one name a line, read back whole (mapfile), so that a name with
// spaces stays one offer; `compopt -o filenames` has bash quote it and mark
// folders with a slash.
constexpr const char* kCompletionHelpers =
    "# bash completion for flyover, written by flyover_docs from its flag tables.\n"
    "\n"
    "# Files: with ENDINGS (words), those files and every folder; else every file.\n"
    "_flyover_files() {\n"
    "    local cur=$1 ending\n"
    "    shift\n"
    "    compopt -o filenames 2>/dev/null\n"
    "    if [[ $# -eq 0 ]]; then\n"
    "        mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
    "        return\n"
    "    fi\n"
    "    mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")\n"
    "    for ending in \"$@\"; do\n"
    "        mapfile -t -O \"${#COMPREPLY[@]}\" COMPREPLY < <(compgen -f -X \"!*.$ending\" -- "
    "\"$cur\")\n"
    "    done\n"
    "}\n"
    "\n"
    "_flyover_folders() {\n"
    "    compopt -o filenames 2>/dev/null\n"
    "    mapfile -t COMPREPLY < <(compgen -d -- \"$1\")\n"
    "}\n"
    "\n"
    "# The words of $1 that start with $2.\n"
    "_flyover_words() {\n"
    "    mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$2\")\n"
    "}\n"
    "\n";

}  // namespace

std::string BashCompletionText() {
    std::string commands;
    for (const CommandDoc& command : CommandDocs()) {
        // The window needs no word, so its word is not among those offered first; only the list
        // after "help" puts it in front.
        if (command.word != "window") {
            commands += command.word + " ";
        }
    }
    commands += "help";
    // The order of the tests matters: help, then play's FILE, then the value of the flag before
    // the cursor, and the command's flags last. The command stays "window" while the first word is
    // still being typed (COMP_CWORD 1) or when that word is a flag, so "flyover --seed 5 --" is
    // offered the window's flags.
    std::string script =
        std::string(kCompletionHelpers) +
        "_flyover() {\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    local command=window\n"
        "    if [[ $COMP_CWORD -gt 1 && ${COMP_WORDS[1]} != -* ]]; then\n"
        "        command=${COMP_WORDS[1]}\n"
        "    fi\n"
        "    if [[ $command == help ]]; then\n"
        "        if [[ $COMP_CWORD -eq 2 ]]; then\n"
        "            _flyover_words \"window " +
        commands +
        "\" \"$cur\"\n"
        "        fi\n"
        "        return\n"
        "    fi\n"
        "    if [[ $command == play && $COMP_CWORD -eq 2 && $cur != -* ]]; then\n"
        "        _flyover_files \"$cur\" " +
        std::string(FlightScriptEndings()) +
        "\n"
        "        return\n"
        "    fi\n"
        "    case $prev in\n" +
        CompletionValueArms() +
        "    esac\n"
        "    local words\n"
        "    case $command in\n";
    // The window has an arm here too, used both when it is named and when no command is.
    for (const CommandDoc& command : CommandDocs()) {
        script.append("        ").append(command.word).append(") words=\"");
        script.append(CompletionWords(command)).append("\" ;;\n");
    }
    // An unknown command gets no offers. At the first word $words already holds the window's
    // flags, and the commands and --version are put before them.
    script +=
        "        *) return ;;\n"
        "    esac\n"
        "    if [[ $COMP_CWORD -eq 1 ]]; then\n"
        "        words=\"" +
        commands +
        " --version $words\"\n"
        "    fi\n"
        "    _flyover_words \"$words\" \"$cur\"\n"
        "}\n"
        "complete -F _flyover flyover\n";
    return script;
}

}  // namespace flyover
