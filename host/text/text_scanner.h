// The one scanner for the host's text: flight scripts, palette files and the
// command line read their words and numbers here, and say what is wrong in
// the same words.
//
//   Lines     the lines of text in memory, without '\n' or "\r\n", numbered
//             from 1 (a streaming reader, such as the flight script's, keeps
//             its own buffer and hands its lines to Words)
//   Words     the words of a line, separated by spaces or tabs
//   ParseUnsigned / ParseSigned
//             a whole word as a decimal integer in a range: digits only, a
//             sign ('+' or '-') for signed ones; any other character, or no
//             digit, is kNotDecimal before a value out of range is kOutOfRange
//   Shown     a word quoted for an error line: printable, at most 40 bytes
//   ShownName a file name or argument for a message, whole: control bytes and
//             bytes that are not UTF-8 as \xNN, a backslash doubled, so that
//             no name can split a line or reach the terminal as a command
//   QuotedName the same in single quotes
//   FolderNotFile  "script 'X' is a folder, not a file": every reader and
//             writer of a file says so in these words
//   SkipByteOrderMark  drops a UTF-8 byte-order mark that starts a text: every
//             text input (scripts, palettes) accepts and skips one
//   AtLine    "FILE:LINE: what is wrong", the form of every error in a file
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace flyover {

inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// `text` without blanks at either end.
std::string_view Trimmed(std::string_view text);

class Lines {
  public:
    explicit Lines(std::string_view text) : text_(text) {}

    // The next line; false at the end of the text.
    bool Next(std::string_view& line);
    // The number of the line last given, from 1; 0 before the first.
    int number() const { return number_; }

  private:
    std::string_view text_;
    int number_ = 0;
};

class Words {
  public:
    explicit Words(std::string_view line) : rest_(line) {}

    // The next word; false when only blanks are left.
    bool Next(std::string_view& word);
    // What follows the words taken so far, blanks included.
    std::string_view rest() const { return rest_; }

  private:
    std::string_view rest_;
};

enum class Decimal { kOk, kNotDecimal, kOutOfRange };

// `word` as a number from 0 to `max`.
Decimal ParseUnsigned(std::string_view word, std::uint64_t max, std::uint64_t& value);
// `word` as a number from `min` to `max` (min <= 0 <= max).
Decimal ParseSigned(std::string_view word, std::int64_t min, std::int64_t max, std::int64_t& value);

std::string Shown(std::string_view word);

std::string ShownName(std::string_view name);
std::string QuotedName(std::string_view name);
// `role` ("script", "palette", "module") before the name, or nothing.
std::string FolderNotFile(std::string_view role, std::string_view name);

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline std::string_view SkipByteOrderMark(std::string_view text) {
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark
               ? text.substr(kByteOrderMark.size())
               : text;
}

std::string AtLine(const std::string& name, std::int64_t line, const std::string& what);

}  // namespace flyover
