/*
 * Reads and writes flight scripts as text. On the way in, a ScriptSource fills one buffer through
 * Refill, FindLine cuts a line from it, ParseFlightScriptLine turns the line into a step, a marker
 * or an error, and NextRun applies the rules that span lines: step total, single start marker,
 * lasting failure. Next hands out a run one step at a time. ReadSeedHeader shares the same buffer
 * and line count, so it has to run before the first Next. On the way out, the writer formats each
 * line and passes it to its sink.
 */
#include "flights/flight_script.h"

#include <cstring>
#include <limits>
#include <utility>

#include "text/text_scanner.h"

namespace flyover {
namespace {

// Large enough for the longest line allowed plus its line end, so that a line
// which fits is always found whole in the buffer.
constexpr std::size_t kBufferBytes = 64 * 1024;
// FindLine gives up once more than 4097 bytes hold no line end, so Refill still has at least 65536
// - 4097 = 61439 bytes of room when asked for more. With no room a read would bring nothing and
// FindLine would loop for ever.
static_assert(kBufferBytes > kMaxLineBytes + 2);

// A signed 32-bit decimal integer, the whole word: optional sign, digits.
bool ParseInt32(std::string_view word, const char* field, std::int32_t& value, std::string& what) {
    std::int64_t wide = 0;
    switch (ParseSigned(word, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max(), wide)) {
        case Decimal::kOk:
            value = static_cast<std::int32_t>(wide);
            return true;
        case Decimal::kNotDecimal:
            what = std::string(field) + " " + Shown(word) + " is not a decimal integer";
            return false;
        case Decimal::kOutOfRange:
            break;
    }
    what = std::string(field) + " " + Shown(word) +
           " is outside the 32-bit range -2147483648 to 2147483647";
    return false;
}

// Letters may come in any order, and opposite keys may be held together: LR sets both left and
// right. On failure `keys` can be partly filled, so the caller must drop it.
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
    line = Trimmed(line);
    if (line.empty() || line.front() != '#') {
        return SeedComment::kNone;
    }
    Words words(line.substr(1));
    std::string_view name;
    std::string_view digits;
    std::string_view more;
    // Exactly two words must follow the '#'. "#seed 7" counts as a header, while "# seed" and "#
    // seed 7 again" are plain comments and raise no error.
    if (!words.Next(name) || name != "seed" || !words.Next(digits) || words.Next(more)) {
        return SeedComment::kNone;
    }
    std::uint64_t value = 0;
    if (ParseUnsigned(digits, 0xFFFFFFFFu, value) != Decimal::kOk) {
        what = "seed " + Shown(digits) + " is not a whole number from 0 to 4294967295";
        return SeedComment::kError;
    }
    seed = static_cast<std::uint32_t>(value);
    return SeedComment::kSeed;
}

// "*N": N from 1 to kMaxRepeat, digits alone, no leading zero.
bool ParseRepeat(std::string_view word, std::int32_t& times, std::string& what) {
    const std::string_view digits = word.substr(1);
    std::uint64_t value = 0;
    // The empty test comes first because front() needs a character. Refusing a leading zero also
    // refuses "*0", which makes 1 the smallest count.
    if (digits.empty() || digits.front() == '0' || digits.front() == '+' || digits.front() == '-' ||
        ParseUnsigned(digits, kMaxRepeat, value) != Decimal::kOk) {
        what = "repeat " + Shown(word) + " is not * and a whole number from 1 to " +
               std::to_string(kMaxRepeat) + " (no sign, no leading zero)";
        return false;
    }
    times = static_cast<std::int32_t>(value);
    return true;
}

// Takes a final "*N" off the line's `count` words into `times` (1 without
// one). False with `what` for a bad one, a word after it, or one after new or
// start.
bool TakeRepeat(const std::string_view* words, std::size_t& count, std::int32_t& times,
                std::string& what) {
    times = 1;
    std::size_t at = 0;
    // The search starts at the second word, so `at` can use 0 for "no repeat found". A line that
    // begins with "*3" is left for the later checks to refuse as a step.
    for (std::size_t i = 1; i < count && at == 0; ++i) {
        at = words[i].front() == '*' ? i : 0;
    }
    if (at == 0) {
        return true;
    }
    if (at + 1 < count) {
        what = "unexpected " + Shown(words[at + 1]) + " after the repeat " + Shown(words[at]) +
               "; it ends the line";
        return false;
    }
    for (const std::string_view once : {"new", "start"}) {
        if (words[0] == once) {
            what = std::string(once) + " does not repeat; " + Shown(words[at]) + " is for steps";
            return false;
        }
    }
    // The repeat is dropped from the count, so the caller sees the step's own words alone: "12 -3
    // LU *5" goes from 4 words to 3, and "12 -3 *5" from 3 to 2.
    count = at;
    return ParseRepeat(words[at], times, what);
}

// A line of one word: idle, new, start, or an error that says what is
// missing.
ScriptLine ParseOneWord(std::string_view word, FlightStep& step, std::string& what) {
    if (word == "idle") {
        step = FlightStep{};
        return ScriptLine::kStep;
    }
    if (word == "new") {
        step = NewLandscape();
        return ScriptLine::kStep;
    }
    if (word == "start") {
        return ScriptLine::kStart;
    }
    // The number is parsed only to choose the message: "12" is a TURN without its SPEED, while
    // "fly" is no step at all. Both values are thrown away.
    std::int32_t ignored = 0;
    std::string notNumber;
    if (ParseInt32(word, "TURN", ignored, notNumber)) {
        what = "SPEED missing after TURN " + Shown(word) + "; expected TURN SPEED [KEYS] [*N]";
    } else {
        what = Shown(word) +
               " is not a step; expected TURN SPEED [KEYS] [*N], idle [*N], new or start";
    }
    return ScriptLine::kError;
}

}  // namespace

ScriptLine ParseFlightScriptLine(std::string_view line, FlightStep& step, std::int32_t& times,
                                 std::string& what) {
    if (line.find('\0') != std::string_view::npos) {
        what = "NUL byte in the line; a flight script is text";
        return ScriptLine::kError;
    }
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // Up to five words: a fifth is only named in the error.
    std::string_view words[5];
    std::size_t count = 0;
    Words split(line);
    while (count < 5 && split.Next(words[count])) {
        // Only the first word can open a comment, and it is tested before the rest of the line is
        // split. A later '#' is an ordinary word, so "1 2 #" fails as bad KEYS.
        if (count == 0 && words[0].front() == '#') {
            return ScriptLine::kSkip;
        }
        ++count;
    }
    if (count == 0) {
        return ScriptLine::kSkip;
    }
    std::int32_t repeat = 1;
    if (!TakeRepeat(words, count, repeat, what)) {
        return ScriptLine::kError;
    }
    if (count == 1) {
        times = repeat;
        return ParseOneWord(words[0], step, what);
    }
    // One-word lines have already returned, so one of these words here has something after it.
    // Without this check "idle 5" would be reported as a bad TURN.
    for (const std::string_view alone : {"idle", "new", "start"}) {
        if (words[0] == alone) {
            what = "unexpected " + Shown(words[1]) + " after " + std::string(alone) + "; " +
                   std::string(alone) + " stands alone";
            return ScriptLine::kError;
        }
    }
    if (count > 3) {
        what = "unexpected " + Shown(words[3]) + " after KEYS; expected TURN SPEED [KEYS] [*N]";
        return ScriptLine::kError;
    }
    // Parsing goes into a local, so a bad SPEED or KEYS leaves the caller's step and times as they
    // were. A FlightStep starts out idle, hence the explicit false.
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
    times = repeat;
    return ScriptLine::kStep;
}

std::string FormatFlightStep(const FlightStep& step) {
    // This test must come before the idle one: NewLandscape() leaves `idle` at its default of
    // true, so the other order would write "idle" and lose the new landscape.
    if (step.newLandscape) {
        return "new";
    }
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
    // A steering step is written with three words even when no key is held, as in "0 0 -".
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

std::string FormatFlightRun(const FlightStep& step, std::int32_t times) {
    std::string line = FormatFlightStep(step);
    // TakeRepeat refuses "new *N", so a new landscape is written once whatever `times` says; a
    // caller that wants several must write several lines.
    if (times > 1 && !step.newLandscape) {
        line += " *";
        line += std::to_string(times);
    }
    return line;
}

// The buffer gets its full size here and never grows, so lines can be handed out as views into it.
// Such a view holds only until the next Refill moves the bytes.
FlightScriptReader::FlightScriptReader() : buffer_(kBufferBytes) {}

FlightScriptReader::~FlightScriptReader() = default;

void FlightScriptReader::Reset(std::string name, std::unique_ptr<ScriptSource> source) {
    source_ = std::move(source);
    name_ = std::move(name);
    begin_ = 0;
    end_ = 0;
    // Without a source the reader is at its end from the start, so Next gives kEnd instead of
    // reading through a null pointer.
    atEof_ = source_ == nullptr;
    failed_ = false;
    started_ = false;
    failure_.clear();
    lineNumber_ = 0;
    startChecked_ = false;
    pendingTimes_ = 0;
    steps_ = 0;
}

void FlightScriptReader::OpenText(std::string_view text, std::string name) {
    class TextSource final : public ScriptSource {
      public:
        explicit TextSource(std::string_view text) : text_(text) {}
        bool Read(char* into, std::size_t room, std::size_t& got, bool& atEnd,
                  std::string& /*what*/) override {
            got = text_.size() < room ? text_.size() : room;
            std::memcpy(into, text_.data(), got);
            text_.remove_prefix(got);
            atEnd = text_.empty();
            return true;
        }

      private:
        std::string_view text_;
    };
    Reset(std::move(name), std::make_unique<TextSource>(text));
}

bool FlightScriptReader::Refill(std::string& what) {
    // Unread bytes move to the front to make room behind them. With begin_ 65000 and end_ 65536,
    // 536 bytes move and 65000 become free. The regions can overlap, hence memmove.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    std::size_t got = 0;
    if (source_ == nullptr) {
        atEof_ = true;
    } else if (!source_->Read(buffer_.data() + end_, buffer_.size() - end_, got, atEof_, what)) {
        return false;
    }
    end_ += got;
    // A byte-order mark is not part of the first line, as in palettes.
    if (!startChecked_ && (end_ >= kByteOrderMark.size() || atEof_)) {
        // The check waits until enough bytes for a whole mark are in, or the input has ended, and
        // is done once. The same bytes further on are ordinary text.
        startChecked_ = true;
        const std::string_view start(buffer_.data(), end_);
        begin_ += start.size() - SkipByteOrderMark(start).size();
    }
    return true;
}

// After each Refill the search starts again from begin_, as the bytes may have moved. Failure
// takes nothing: begin_ still points at the line. A line found with its '\n' can exceed the limit,
// so callers check its size themselves.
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
        // The last line may lack a '\n'; what remains is then the line.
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
    // A repeated line is parsed once and then counted down: "5 0 *3" sets pendingTimes_ to 3, and
    // three calls return the step before another line is read.
    if (pendingTimes_ == 0) {
        std::int64_t times = 0;
        const Status status = NextRun(step, times, error);
        if (status != Status::kStep) {
            return status;
        }
        pending_ = step;
        pendingTimes_ = times;
    }
    step = pending_;
    --pendingTimes_;
    return Status::kStep;
}

FlightScriptReader::Status FlightScriptReader::NextRun(FlightStep& step, std::int64_t& times,
                                                       std::string& error) {
    // What Next has left of a run comes first: after one Next on a "*5" line, this returns the
    // other 4 together. They were added to steps_ when the line was read, so they are not counted
    // again.
    if (pendingTimes_ > 0) {
        step = pending_;
        times = pendingTimes_;
        pendingTimes_ = 0;
        return Status::kStep;
    }
    if (failed_) {
        error = failure_;
        return Status::kError;
    }
    for (;;) {
        // An empty buffer means the end only when the source is exhausted too; otherwise it is
        // refilled. A final '\n' therefore adds no blank line to the count.
        if (begin_ == end_ && atEof_) {
            return Status::kEnd;
        }
        if (begin_ == end_) {
            std::string what;
            if (!Refill(what)) {
                failed_ = true;
                failure_ = ShownName(name_) + ": " + what;
                error = failure_;
                return Status::kError;
            }
            continue;
        }
        // Counted before the line is looked for, so that an error about an overlong line carries
        // that line's own number.
        ++lineNumber_;
        std::string_view line;
        std::string what;
        ScriptLine kind = ScriptLine::kError;
        std::int32_t repeat = 1;
        if (FindLine(line, what)) {
            if (line.size() > kMaxLineBytes + (!line.empty() && line.back() == '\r' ? 1 : 0)) {
                what = "line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
            } else {
                kind = ParseFlightScriptLine(line, step, repeat, what);
            }
        }
        // steps_ is 64 bits wide, so the sum cannot overflow: 2147483647 + 1 is simply over the
        // limit. A run that would cross it is refused whole.
        if (kind == ScriptLine::kStep && steps_ + repeat > kMaxScriptSteps) {
            what = "the steps pass " + std::to_string(kMaxScriptSteps) +
                   " in all, the largest frame count";
            kind = ScriptLine::kError;
        }
        if (kind == ScriptLine::kStep) {
            steps_ += repeat;
            times = repeat;
            return Status::kStep;
        }
        if (kind == ScriptLine::kStart && !started_) {
            started_ = true;
            return Status::kStart;
        }
        if (kind == ScriptLine::kStart) {
            what = "a second start marker; a flight script has at most one";
            kind = ScriptLine::kError;
        }
        // A skipped line matches none of these tests and the loop goes on to the next. An error is
        // stored, so later calls repeat it without reading further.
        if (kind == ScriptLine::kError) {
            failed_ = true;
            failure_ = AtLine(name_, lineNumber_, what);
            error = failure_;
            return Status::kError;
        }
    }
}

bool FlightScriptReader::ReadSeedHeader(std::optional<std::uint32_t>& seed, std::string& error) {
    // Kept apart from `seed` until the end, so a failure after a good header leaves the caller's
    // value alone.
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
                failure_ = ShownName(name_) + ": " + what;
            }
            continue;
        }
        std::string_view line;
        std::string what;
        if (!FindLine(line, what)) {
            // Nothing was taken: Next meets the same line and reports it.
            break;
        }
        // These results are dropped; only whether the line is skipped matters. A start marker is
        // not, so it ends the header just as a step does.
        FlightStep ignored;
        std::int32_t ignoredTimes = 0;
        std::string notSkipped;
        // The same limit as Next's: a final '\r' does not count.
        const bool crEnd = !line.empty() && line.back() == '\r';
        if (line.size() > kMaxLineBytes + (crEnd ? 1 : 0) ||
            ParseFlightScriptLine(line, ignored, ignoredTimes, notSkipped) != ScriptLine::kSkip) {
            // The first step (or a bad line): give it back whole to Next. The
            // buffer has not moved since FindLine found it.
            begin_ = static_cast<std::size_t>(line.data() - buffer_.data());
            break;
        }
        // Only lines used up here are counted. After two comment lines the step given back is
        // still uncounted, and Next numbers it 3.
        ++lineNumber_;
        std::uint32_t value = 0;
        const SeedComment kind = ParseSeedComment(line, value, what);
        // The same seed given twice is accepted; 7 followed by 8 is an error.
        if (kind == SeedComment::kSeed && found && *found != value) {
            what = "a second seed header, " + std::to_string(value) + ", after seed " +
                   std::to_string(*found);
        }
        if (kind == SeedComment::kError || !what.empty()) {
            // `continue` leads to the failed_ test at the top, which returns the error. Because it
            // is stored, Next reports the same one afterwards.
            failed_ = true;
            failure_ = AtLine(name_, lineNumber_, what);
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
        // A line break let through would end the comment, and the rest of the text would be read
        // back as a line of the script.
        line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    line += '\n';
    return sink_.Write(line.data(), line.size());
}

bool FlightScriptWriter::Write(const FlightStep& step) {
    const std::string line = FormatFlightStep(step) + "\n";
    return sink_.Write(line.data(), line.size());
}

bool FlightScriptWriter::WriteRun(const FlightStep& step, std::int32_t times) {
    const std::string line = FormatFlightRun(step, times) + "\n";
    return sink_.Write(line.data(), line.size());
}

bool FlightScriptWriter::WriteStart() {
    // 6 is the length of "start" and its '\n', without the terminating NUL.
    return sink_.Write("start\n", 6);
}

}  // namespace flyover
