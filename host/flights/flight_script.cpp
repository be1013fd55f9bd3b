#include "flights/flight_script.h"

#include <cerrno>
#include <cstring>
#include <limits>

namespace flyover {
namespace {

// Large enough for the longest line allowed plus its line end, so that a line
// which fits is always found whole in the buffer.
constexpr std::size_t kBufferBytes = 64 * 1024;
static_assert(kBufferBytes > kMaxLineBytes + 2);

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// A word from the script for an error line: printable, short, on one line.
std::string Shown(std::string_view word) {
    constexpr std::size_t kShownBytes = 40;
    std::string out;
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

// A signed 32-bit decimal integer, the whole word: optional sign, digits.
bool ParseInt32(std::string_view word, const char* field, std::int32_t& value, std::string& what) {
    std::size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '-' || word[i] == '+')) {
        negative = word[i] == '-';
        ++i;
    }
    if (i == word.size()) {
        what = std::string(field) + " " + Shown(word) + " is not a decimal integer";
        return false;
    }
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 31;
    std::uint64_t magnitude = 0;
    bool tooLarge = false;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c < '0' || c > '9') {
            what = std::string(field) + " " + Shown(word) + " is not a decimal integer";
            return false;
        }
        // Stop growing once out of range; the rest is still checked for digits.
        if (!tooLarge) {
            magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
            tooLarge = magnitude > kLimit;
        }
    }
    if (tooLarge || (!negative && magnitude == kLimit)) {
        what = std::string(field) + " " + Shown(word) +
               " is outside the 32-bit range -2147483648 to 2147483647";
        return false;
    }
    value =
        negative
            ? static_cast<std::int32_t>(std::uint32_t{0} - static_cast<std::uint32_t>(magnitude))
            : static_cast<std::int32_t>(magnitude);
    return true;
}

bool ParseKeys(std::string_view word, KeySet& keys, std::string& what) {
    keys = {};
    if (word == "-") {
        return true;
    }
    for (const char c : word) {
        bool* key = nullptr;
        switch (c) {
            case 'L':
                key = &keys.left;
                break;
            case 'R':
                key = &keys.right;
                break;
            case 'U':
                key = &keys.up;
                break;
            case 'D':
                key = &keys.down;
                break;
            default:
                what = "KEYS " + Shown(word) + " holds " + Shown(std::string_view(&c, 1)) +
                       "; expected the letters L R U D, or - for none";
                return false;
        }
        if (*key) {
            what = "KEYS " + Shown(word) + " names " + std::string(1, c) + " twice";
            return false;
        }
        *key = true;
    }
    return true;
}

enum class SeedComment { kNone, kSeed, kError };

// A skipped line as a seed header: kSeed with `seed`, kError with `what`, or
// kNone for a blank line or any other comment.
SeedComment ParseSeedComment(std::string_view line, std::uint32_t& seed, std::string& what) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) {
        ++i;
    }
    if (i == line.size() || line[i] != '#') {
        return SeedComment::kNone;
    }
    ++i;
    std::string_view words[3];
    std::size_t count = 0;
    while (i < line.size() && count < 3) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (i > start) {
            words[count++] = line.substr(start, i - start);
        }
    }
    if (count != 2 || words[0] != "seed") {
        return SeedComment::kNone;
    }
    const std::string_view digits = words[1];
    std::uint64_t value = 0;
    bool good = !digits.empty();
    for (const char c : digits) {
        good = good && c >= '0' && c <= '9' && value <= 0xFFFFFFFFu;
        if (good) {
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    if (!good || value > 0xFFFFFFFFu) {
        what = "seed " + Shown(digits) + " is not a whole number from 0 to 4294967295";
        return SeedComment::kError;
    }
    seed = static_cast<std::uint32_t>(value);
    return SeedComment::kSeed;
}

}  // namespace

ScriptLine ParseFlightScriptLine(std::string_view line, FlightStep& step, std::string& what) {
    if (line.find('\0') != std::string_view::npos) {
        what = "NUL byte in the line; a flight script is text";
        return ScriptLine::kError;
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::string_view words[4];
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) {
            ++i;
        }
        if (i == line.size()) {
            break;
        }
        if (count == 0 && line[i] == '#') {
            return ScriptLine::kSkip;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) {
            ++i;
        }
        if (count == 4) {
            break;
        }
        words[count++] = line.substr(start, i - start);
    }
    if (count == 0) {
        return ScriptLine::kSkip;
    }
    if (count == 1) {
        if (words[0] == "idle") {
            step = FlightStep{};
            return ScriptLine::kStep;
        }
        std::int32_t ignored = 0;
        std::string notNumber;
        if (ParseInt32(words[0], "TURN", ignored, notNumber)) {
            what = "SPEED missing after TURN " + Shown(words[0]) + "; expected TURN SPEED [KEYS]";
        } else {
            what = Shown(words[0]) + " is not a step; expected TURN SPEED [KEYS] or idle";
        }
        return ScriptLine::kError;
    }
    if (words[0] == "idle") {
        what = "unexpected " + Shown(words[1]) + " after idle; idle stands alone";
        return ScriptLine::kError;
    }
    if (count > 3) {
        what = "unexpected " + Shown(words[3]) + " after KEYS; expected TURN SPEED [KEYS]";
        return ScriptLine::kError;
    }
    FlightStep parsed;
    parsed.idle = false;
    if (!ParseInt32(words[0], "TURN", parsed.turn, what) ||
        !ParseInt32(words[1], "SPEED", parsed.speed, what)) {
        return ScriptLine::kError;
    }
    if (count == 3 && !ParseKeys(words[2], parsed.keys, what)) {
        return ScriptLine::kError;
    }
    step = parsed;
    return ScriptLine::kStep;
}

std::string FormatFlightStep(const FlightStep& step) {
    if (step.idle) {
        return "idle";
    }
    std::string keys;
    if (step.keys.left) {
        keys += 'L';
    }
    if (step.keys.right) {
        keys += 'R';
    }
    if (step.keys.up) {
        keys += 'U';
    }
    if (step.keys.down) {
        keys += 'D';
    }
    if (keys.empty()) {
        keys.push_back('-');
    }
    std::string line = std::to_string(step.turn);
    line += ' ';
    line += std::to_string(step.speed);
    line += ' ';
    line += keys;
    return line;
}

FlightScriptReader::FlightScriptReader() : buffer_(kBufferBytes) {}

FlightScriptReader::~FlightScriptReader() {
    if (ownedFile_ != nullptr) {
        std::fclose(ownedFile_);
    }
}

void FlightScriptReader::Reset(std::string name) {
    if (ownedFile_ != nullptr) {
        std::fclose(ownedFile_);
    }
    ownedFile_ = nullptr;
    stream_ = nullptr;
    text_ = {};
    name_ = std::move(name);
    begin_ = 0;
    end_ = 0;
    atEof_ = false;
    failed_ = false;
    failure_.clear();
    lineNumber_ = 0;
}

bool FlightScriptReader::Open(const std::string& path, std::string& error) {
    Reset(path);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "script '" + path + "': " + std::strerror(errno);
        atEof_ = true;
        return false;
    }
    ownedFile_ = file;
    stream_ = file;
    return true;
}

void FlightScriptReader::OpenStream(std::FILE* stream, std::string name) {
    Reset(std::move(name));
    stream_ = stream;
}

void FlightScriptReader::OpenText(std::string_view text, std::string name) {
    Reset(std::move(name));
    text_ = text;
}

bool FlightScriptReader::Refill(std::string& what) {
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    const std::size_t room = buffer_.size() - end_;
    std::size_t got = 0;
    if (stream_ != nullptr) {
        got = std::fread(buffer_.data() + end_, 1, room, stream_);
        if (got < room) {
            if (std::ferror(stream_)) {
                what = std::string("cannot read: ") + std::strerror(errno);
                return false;
            }
            atEof_ = true;
        }
    } else {
        got = text_.size() < room ? text_.size() : room;
        std::memcpy(buffer_.data() + end_, text_.data(), got);
        text_.remove_prefix(got);
        atEof_ = text_.empty();
    }
    end_ += got;
    return true;
}

bool FlightScriptReader::FindLine(std::string_view& line, std::string& what) {
    for (;;) {
        const char* start = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const void* newline = std::memchr(start, '\n', available);
        if (newline != nullptr) {
            const std::size_t length =
                static_cast<std::size_t>(static_cast<const char*>(newline) - start);
            line = std::string_view(start, length);
            begin_ += length + 1;
            return true;
        }
        // "+ 1" leaves room for the '\r' of a line end.
        if (available > kMaxLineBytes + 1) {
            what = "line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
            return false;
        }
        if (atEof_) {
            line = std::string_view(start, available);
            begin_ = end_;
            return true;
        }
        if (!Refill(what)) {
            return false;
        }
    }
}

FlightScriptReader::Status FlightScriptReader::Next(FlightStep& step, std::string& error) {
    if (failed_) {
        error = failure_;
        return Status::kError;
    }
    for (;;) {
        if (begin_ == end_ && atEof_) {
            return Status::kEnd;
        }
        if (begin_ == end_) {
            std::string what;
            if (!Refill(what)) {
                failed_ = true;
                failure_ = name_ + ": " + what;
                error = failure_;
                return Status::kError;
            }
            continue;
        }
        ++lineNumber_;
        std::string_view line;
        std::string what;
        ScriptLine kind = ScriptLine::kError;
        if (FindLine(line, what)) {
            if (line.size() > kMaxLineBytes + (!line.empty() && line.back() == '\r' ? 1 : 0)) {
                what = "line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
            } else {
                kind = ParseFlightScriptLine(line, step, what);
            }
        }
        if (kind == ScriptLine::kStep) {
            return Status::kStep;
        }
        if (kind == ScriptLine::kError) {
            failed_ = true;
            failure_ = name_ + ":" + std::to_string(lineNumber_) + ": " + what;
            error = failure_;
            return Status::kError;
        }
    }
}

bool FlightScriptReader::ReadSeedHeader(std::optional<std::uint32_t>& seed, std::string& error) {
    std::optional<std::uint32_t> found;
    for (;;) {
        if (failed_) {
            error = failure_;
            return false;
        }
        if (begin_ == end_ && atEof_) {
            break;
        }
        if (begin_ == end_) {
            std::string what;
            if (!Refill(what)) {
                failed_ = true;
                failure_ = name_ + ": " + what;
            }
            continue;
        }
        std::string_view line;
        std::string what;
        if (!FindLine(line, what)) {
            // Nothing was taken: Next meets the same line and reports it.
            break;
        }
        FlightStep ignored;
        std::string notSkipped;
        // The same limit as Next's: a final '\r' does not count.
        const bool crEnd = !line.empty() && line.back() == '\r';
        if (line.size() > kMaxLineBytes + (crEnd ? 1 : 0) ||
            ParseFlightScriptLine(line, ignored, notSkipped) != ScriptLine::kSkip) {
            // The first step (or a bad line): give it back whole to Next. The
            // buffer has not moved since FindLine found it.
            begin_ = static_cast<std::size_t>(line.data() - buffer_.data());
            break;
        }
        ++lineNumber_;
        std::uint32_t value = 0;
        const SeedComment kind = ParseSeedComment(line, value, what);
        if (kind == SeedComment::kSeed && found && *found != value) {
            what = "a second seed header, " + std::to_string(value) + ", after seed " +
                   std::to_string(*found);
        }
        if (kind == SeedComment::kError || !what.empty()) {
            failed_ = true;
            failure_ = name_ + ":" + std::to_string(lineNumber_) + ": " + what;
            continue;
        }
        if (kind == SeedComment::kSeed) {
            found = value;
        }
    }
    if (found) {
        seed = found;
    }
    return true;
}

bool FlightScriptWriter::WriteComment(std::string_view text) {
    std::string line = "# ";
    for (const char c : text) {
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    return sink_.Write(line.data(), line.size());
}

bool FlightScriptWriter::Write(const FlightStep& step) {
    const std::string line = FormatFlightStep(step) + "\n";
    return sink_.Write(line.data(), line.size());
}

}  // namespace flyover
