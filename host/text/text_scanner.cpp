/*
 * Cuts text held in memory into lines, words and bounded decimal integers, and turns input back
 * into printable text for messages. Lines and Words each keep a view of what is left and shorten
 * it from the front on every Next; the views they hand out point into the caller's buffer, which
 * must outlive them. Both parsers share one digit loop and write their result only on kOk. For
 * messages, Shown cuts and escapes to ASCII, while ShownName keeps the whole name and its valid
 * UTF-8.
 */
#include "text/text_scanner.h"

namespace flyover {
namespace {

// The digits of `digits` as a magnitude, or kNotDecimal / kOutOfRange. Every
// character is checked to be a digit even after the value is too large.
Decimal Magnitude(std::string_view digits, std::uint64_t max, std::uint64_t& value) {
    if (digits.empty()) {
        return Decimal::kNotDecimal;
    }
    std::uint64_t v = 0;
    bool tooLarge = false;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return Decimal::kNotDecimal;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so v never passes max and cannot wrap. With max 255 and v 25,
        // a 5 is accepted, but a 6 fails because 6 > 255 % 10.
        if (!tooLarge && (v > max / 10 || (v == max / 10 && digit > max % 10))) {
            tooLarge = true;
        }
        if (!tooLarge) {
            v = v * 10 + digit;
        }
    }
    if (tooLarge) {
        return Decimal::kOutOfRange;
    }
    value = v;
    return Decimal::kOk;
}

}  // namespace

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    // Text of blanks alone is already empty here, so this loop does not run.
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool Lines::Next(std::string_view& line) {
    if (text_.empty()) {
        return false;
    }
    const std::size_t end = text_.find('\n');
    line = text_.substr(0, end);
    // Drops the '\n' with its line. Text that ends in '\n' therefore gives no extra empty line,
    // while an empty line in the middle is still given and counted.
    text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    ++number_;
    return true;
}

bool Words::Next(std::string_view& word) {
    std::size_t i = 0;
    while (i < rest_.size() && IsBlank(rest_[i])) {
        ++i;
    }
    const std::size_t start = i;
    while (i < rest_.size() && !IsBlank(rest_[i])) {
        ++i;
    }
    word = rest_.substr(start, i - start);
    // Leaves the blank after the word in place, so rest() starts with it; the next call skips it.
    rest_.remove_prefix(i);
    return !word.empty();
}

Decimal ParseUnsigned(std::string_view word, std::uint64_t max, std::uint64_t& value) {
    return Magnitude(word, max, value);
}

Decimal ParseSigned(std::string_view word, std::int64_t min, std::int64_t max,
                    std::int64_t& value) {
    const bool negative = !word.empty() && word.front() == '-';
    if (!word.empty() && (word.front() == '-' || word.front() == '+')) {
        word.remove_prefix(1);
    }
    // The magnitude's limit on this side of zero, computed without overflow.
    const std::uint64_t limit = negative ? std::uint64_t{0} - static_cast<std::uint64_t>(min)
                                         : static_cast<std::uint64_t>(max);
    std::uint64_t magnitude = 0;
    const Decimal result = Magnitude(word, limit, magnitude);
    if (result == Decimal::kOk) {
        value = negative ? static_cast<std::int64_t>(std::uint64_t{0} - magnitude)
                         : static_cast<std::int64_t>(magnitude);
    }
    return result;
}

std::string Shown(std::string_view word) {
    constexpr std::size_t kShownBytes = 40;
    std::string out;
    // The limit counts input bytes, not output: an escaped byte takes four characters.
    for (std::size_t i = 0; i < word.size() && i < kShownBytes; ++i) {
        const auto c = static_cast<unsigned char>(word[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (word.size() > kShownBytes) {
        out += "...";
    }
    return "'" + out + "'";
}

namespace {

void AppendHex(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The length of the well-formed UTF-8 sequence of a printable character at
// the start of `text`, or 0: overlong forms, surrogates, values past U+10FFFF
// and the C1 controls (U+0080 ... U+009F) do not count.
std::size_t PrintableUtf8(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    // A code below the least for its length is overlong: E0 80 80 decodes to 0, under 0x800.
    const std::uint32_t least = length == 2 ? 0x80u : length == 3 ? 0x800u : 0x10000u;
    if (code < least || code > 0x10FFFFu || (code >= 0xD800u && code <= 0xDFFFu) || code <= 0x9Fu) {
        return 0;
    }
    return length;
}

}  // namespace

std::string ShownName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F) {
            // Doubling keeps a backslash typed in the name distinct from one that starts an
            // escape.
            if (c == '\\') {
                out += '\\';
            }
            out += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = PrintableUtf8(name.substr(i)); length > 0) {
            out.append(name.substr(i, length));
            i += length;
        } else {
            AppendHex(out, c);
            // Moves on by one byte only, so a valid character after a broken sequence survives: E2
            // 41 shows as \xe2A.
            ++i;
        }
    }
    return out;
}

std::string QuotedName(std::string_view name) {
    std::string out(1, '\'');
    out.append(ShownName(name)).push_back('\'');
    return out;
}

std::string FolderNotFile(std::string_view role, std::string_view name) {
    std::string out(role);
    out.append(role.empty() ? "" : " ").append(QuotedName(name));
    return out.append(" is a folder, not a file");
}

// Only `name` is escaped; `what` is copied as it stands.
std::string AtLine(const std::string& name, std::int64_t line, const std::string& what) {
    return ShownName(name) + ":" + std::to_string(line) + ": " + what;
}

}  // namespace flyover
