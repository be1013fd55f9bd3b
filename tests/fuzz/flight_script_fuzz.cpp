// Fuzz target: the flight-script reader. The input is the script.
//
// The streaming reader must agree with the plain reading of the same text:
// split at '\n', each line longer than the limit (a final '\r' aside) is an
// error, every other line goes to ParseFlightScriptLine, and a start marker
// after another one is an error. It must yield the same steps, with the start
// marker before the same step, and stop at the same line with the same
// complaint, as one
// printable line "NAME:LINE: what". Read first for a seed header, it must
// find the seed (or the bad or second seed header) that the plain reading of
// the comments before the first step finds, and then go on exactly as
// without. It is run three ways, each with and without the header: on the
// text in memory, on a stream of it, and with the text moved to just before
// the end of the reader's first buffer load by comment lines, so that lines
// cross the refill. Every step also survives FormatFlightStep and reading
// back, and its numbers agree with strtoll. A line's "*N" repeats its step:
// the steps are compared as runs of equal steps, read step by step (when
// there are few), run by run, or mixed, and a script past the largest frame
// count is an error at the line that passes it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flights/flight_script.h"
#include "fuzz_check.h"

namespace {

using flyover::FlightScriptReader;
using flyover::FlightStep;
using flyover::ScriptLine;

struct Run {
    FlightStep step;
    std::int64_t times = 0;
    bool operator==(const Run&) const = default;
};

// Runs of equal steps, each as long as it can be, whatever the lines.
void AddRun(std::vector<Run>& runs, const FlightStep& step, std::int64_t times) {
    FUZZ_REQUIRE(times >= 1, "a run of %lld steps", static_cast<long long>(times));
    if (!runs.empty() && runs.back().step == step) {
        runs.back().times += times;
    } else {
        runs.push_back({step, times});
    }
}

struct Outcome {
    std::vector<Run> steps;
    std::int64_t total = 0;      // the steps, repeats counted
    std::int64_t startAt = -1;   // the steps before the start marker; -1: none
    std::int64_t errorLine = 0;  // 0: no error
    std::string what;            // the error without "NAME:LINE: "
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Longer than a line may be; a final '\r' does not count.
bool TooLong(std::string_view line) {
    const bool crEnd = !line.empty() && line.back() == '\r';
    return line.size() > flyover::kMaxLineBytes + (crEnd ? 1 : 0);
}

// The numbers of a step line as strtoll reads its first two words.
void CheckNumbers(std::string_view line, const FlightStep& step) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size() && words.size() < 2) {
        while (i < line.size() && (IsBlank(line[i]) || line[i] == '\r')) {
            ++i;
        }
        const std::size_t start = i;
        while (i < line.size() && !IsBlank(line[i]) && line[i] != '\r') {
            ++i;
        }
        if (i > start) {
            words.emplace_back(line.substr(start, i - start));
        }
    }
    FUZZ_REQUIRE(words.size() == 2, "a step line without two words");
    const std::int32_t parsed[2] = {step.turn, step.speed};
    for (int k = 0; k < 2; ++k) {
        char* end = nullptr;
        const long long v = std::strtoll(words[static_cast<std::size_t>(k)].c_str(), &end, 10);
        FUZZ_REQUIRE(*end == '\0' && v == parsed[k], "'%s' read as %d",
                     words[static_cast<std::size_t>(k)].c_str(), parsed[k]);
    }
}

// The plain reading: the whole text split at once.
Outcome ReadPlainly(std::string_view text) {
    Outcome out;
    std::int64_t number = 0;
    // A byte-order mark at the start belongs to no line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (TooLong(line)) {
            out.errorLine = number;
            out.what = "line is longer than " + std::to_string(flyover::kMaxLineBytes) + " bytes";
            return out;
        }
        FlightStep step;
        std::int32_t times = 0;
        std::string what;
        ScriptLine kind = flyover::ParseFlightScriptLine(line, step, times, what);
        if (kind == ScriptLine::kStep && out.total + times > flyover::kMaxScriptSteps) {
            kind = ScriptLine::kError;
            what = "the steps pass 2147483647 in all, the largest frame count";
        }
        if (kind == ScriptLine::kError) {
            out.errorLine = number;
            out.what = what;
            return out;
        }
        if (kind == ScriptLine::kStart && out.startAt >= 0) {
            out.errorLine = number;
            out.what = "a second start marker; a flight script has at most one";
            return out;
        }
        if (kind == ScriptLine::kStart) {
            out.startAt = out.total;
        }
        if (kind == ScriptLine::kStep) {
            if (!step.idle) {
                CheckNumbers(line, step);
            }
            FUZZ_REQUIRE(times >= 1 && (times == 1 || !step.newLandscape), "'%s' read %d times",
                         std::string(line).c_str(), times);
            const std::string again = flyover::FormatFlightRun(step, times);
            FlightStep back;
            std::int32_t backTimes = 0;
            std::string backWhat;
            FUZZ_REQUIRE(flyover::ParseFlightScriptLine(again, back, backTimes, backWhat) ==
                                 ScriptLine::kStep &&
                             back == step && backTimes == times,
                         "'%s' does not read back", again.c_str());
            AddRun(out.steps, step, times);
            out.total += times;
        }
    }
    return out;
}

struct Header {
    bool ok = true;
    std::optional<std::uint32_t> seed;
    std::int64_t errorLine = 0;
};

enum class SeedWords { kNone, kSeed, kBad };

// "# seed N": after the '#', exactly the two words "seed" and N; N must then
// be decimal digits worth at most 2^32 - 1.
SeedWords ReadSeedWords(std::string_view line, std::uint32_t& seed) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string_view::npos || line[hash] != '#') {
        return SeedWords::kNone;
    }
    std::vector<std::string_view> words;
    std::string_view rest = line.substr(hash + 1);
    while (!rest.empty()) {
        const std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
        words.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    if (words.size() != 2 || words[0] != "seed") {
        return SeedWords::kNone;
    }
    std::uint64_t value = 0;
    for (const char c : words[1]) {
        if (c < '0' || c > '9') {
            return SeedWords::kBad;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) {
            return SeedWords::kBad;
        }
    }
    seed = static_cast<std::uint32_t>(value);
    return SeedWords::kSeed;
}

// The blank and comment lines before the first step, read plainly.
Header ReadHeaderPlainly(std::string_view text) {
    Header out;
    std::int64_t number = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        FlightStep step;
        std::int32_t times = 0;
        std::string what;
        if (TooLong(line) ||
            flyover::ParseFlightScriptLine(line, step, times, what) != ScriptLine::kSkip) {
            return out;
        }
        std::uint32_t seed = 0;
        const SeedWords kind = ReadSeedWords(line, seed);
        if (kind == SeedWords::kBad ||
            (kind == SeedWords::kSeed && out.seed && *out.seed != seed)) {
            out.ok = false;
            out.errorLine = number;
            return out;
        }
        if (kind == SeedWords::kSeed) {
            out.seed = seed;
        }
    }
    return out;
}

void CheckErrorLine(const std::string& error) {
    FUZZ_REQUIRE(!error.empty() && error.size() < 400, "error of %zu bytes", error.size());
    for (const char c : error) {
        FUZZ_REQUIRE(c >= 0x20 && c < 0x7F, "unprintable byte %d in the error '%s'",
                     static_cast<unsigned char>(c), error.c_str());
    }
}

// How ReadStreamed takes the steps: Next alone, NextRun alone, or the two
// in turn.
enum class Take { kSteps, kRuns, kMixed };

// With `header`, reads the seed header first and requires what `expected`
// says of it; a failed header then fails every Next the same way.
Outcome ReadStreamed(FlightScriptReader& reader, const std::string& name, const Header* header,
                     std::int64_t lineShift, Take take) {
    Outcome out;
    if (header != nullptr) {
        std::optional<std::uint32_t> seed;
        std::string error;
        const bool ok = reader.ReadSeedHeader(seed, error);
        FUZZ_REQUIRE(ok == header->ok && (!ok || seed == header->seed),
                     "seed header: %s, seed %lld; the plain reading: %s, seed %lld (%s)",
                     ok ? "read" : "failed", seed ? static_cast<long long>(*seed) : -1LL,
                     header->ok ? "read" : "failed",
                     header->seed ? static_cast<long long>(*header->seed) : -1LL, error.c_str());
        if (!ok) {
            CheckErrorLine(error);
            const std::string prefix =
                name + ":" + std::to_string(header->errorLine + lineShift) + ": ";
            FUZZ_REQUIRE(error.compare(0, prefix.size(), prefix) == 0,
                         "seed header error '%s' does not name line %lld", error.c_str(),
                         static_cast<long long>(header->errorLine + lineShift));
            FlightStep step;
            std::string again;
            FUZZ_REQUIRE(
                reader.Next(step, again) == FlightScriptReader::Status::kError && again == error,
                "Next after a failed seed header: '%s'", again.c_str());
            return out;
        }
    }
    for (bool byRun = take == Take::kRuns;; byRun = take == Take::kMixed ? !byRun : byRun) {
        FlightStep step;
        std::int64_t times = 1;
        std::string error;
        const FlightScriptReader::Status status =
            byRun ? reader.NextRun(step, times, error) : reader.Next(step, error);
        if (status == FlightScriptReader::Status::kEnd) {
            FUZZ_REQUIRE(reader.Next(step, error) == FlightScriptReader::Status::kEnd,
                         "the end does not stay");
            return out;
        }
        if (status == FlightScriptReader::Status::kStep) {
            AddRun(out.steps, step, times);
            out.total += times;
            continue;
        }
        if (status == FlightScriptReader::Status::kStart) {
            FUZZ_REQUIRE(out.startAt < 0, "a second start marker read as one");
            out.startAt = out.total;
            continue;
        }
        CheckErrorLine(error);
        const std::string prefix = name + ":" + std::to_string(reader.lineNumber()) + ": ";
        FUZZ_REQUIRE(reader.lineNumber() >= 1 && error.compare(0, prefix.size(), prefix) == 0,
                     "error '%s' does not name line %lld", error.c_str(),
                     static_cast<long long>(reader.lineNumber()));
        std::string again;
        FUZZ_REQUIRE(
            reader.Next(step, again) == FlightScriptReader::Status::kError && again == error,
            "the error does not stay");
        out.errorLine = reader.lineNumber();
        out.what = error.substr(prefix.size());
        return out;
    }
}

void RequireSame(const Outcome& expected, const Outcome& got, std::int64_t lineShift,
                 const char* how, const char* after) {
    FUZZ_REQUIRE(got.steps == expected.steps && got.total == expected.total,
                 "%s %s: %lld steps in %zu runs, the plain reading %lld in %zu", how, after,
                 static_cast<long long>(got.total), got.steps.size(),
                 static_cast<long long>(expected.total), expected.steps.size());
    FUZZ_REQUIRE(got.startAt == expected.startAt,
                 "%s %s: start marker before step %lld, the plain reading %lld", how, after,
                 static_cast<long long>(got.startAt), static_cast<long long>(expected.startAt));
    const std::int64_t expectedLine = expected.errorLine == 0 ? 0 : expected.errorLine + lineShift;
    FUZZ_REQUIRE(got.errorLine == expectedLine && got.what == expected.what,
                 "%s %s: error at line %lld '%s', the plain reading at %lld '%s'", how, after,
                 static_cast<long long>(got.errorLine), got.what.c_str(),
                 static_cast<long long>(expectedLine), expected.what.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Outcome plain = ReadPlainly(text);
    const Header header = ReadHeaderPlainly(text);

    // Comment lines up to the limit, ending a few bytes (from the input)
    // before the first buffer load of 64 KiB is full. Each starts with three
    // words, so that looking for a seed header in it stops at once.
    const std::size_t shift = (size * 31 + (size > 0 ? data[0] : 0u)) % 4200;
    const std::size_t padding = 64 * 1024 - shift;
    const std::size_t paddingLines = (padding + 3999) / 4000;
    std::string padded;
    for (std::size_t i = 0; i < paddingLines; ++i) {
        const std::size_t line = padding / paddingLines + (i < padding % paddingLines ? 1 : 0);
        padded += "# a b c ";
        padded.append(line - 9, 'x');
        padded += '\n';
    }
    // A byte-order mark only counts at the start of the file.
    padded += text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;

    // Step by step only where the steps are few enough to take one by one.
    const Take oneByOne = plain.total <= 100000 ? Take::kSteps : Take::kMixed;
    for (const Header* withHeader : {static_cast<const Header*>(nullptr), &header}) {
        const char* const how = withHeader != nullptr ? "after the seed header" : "";
        {
            FlightScriptReader reader;
            reader.OpenText(text, "fuzz.txt");
            const Outcome got = ReadStreamed(reader, "fuzz.txt", withHeader, 0, oneByOne);
            if (withHeader == nullptr || header.ok) {
                RequireSame(plain, got, 0, "in memory", how);
            }
        }
        if (size > 0) {
            std::string copy = text;
            std::FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
            FUZZ_REQUIRE(stream != nullptr, "fmemopen failed");
            FlightScriptReader reader;
            reader.OpenStream(stream, "fuzz.txt");
            const Outcome got = ReadStreamed(reader, "fuzz.txt", withHeader, 0, Take::kRuns);
            std::fclose(stream);
            if (withHeader == nullptr || header.ok) {
                RequireSame(plain, got, 0, "as a stream", how);
            }
        }
        {
            FlightScriptReader reader;
            reader.OpenText(padded, "fuzz.txt");
            const Outcome got = ReadStreamed(reader, "fuzz.txt", withHeader,
                                             static_cast<std::int64_t>(paddingLines), Take::kMixed);
            if (withHeader == nullptr || header.ok) {
                RequireSame(plain, got, static_cast<std::int64_t>(paddingLines),
                            "moved to the refill", how);
            }
        }
    }
    return 0;
}
