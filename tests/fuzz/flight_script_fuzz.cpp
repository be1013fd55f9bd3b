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
// back, and its numbers agree with strtoll.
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

struct Outcome {
    std::vector<FlightStep> steps;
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
        std::string what;
        const ScriptLine kind = flyover::ParseFlightScriptLine(line, step, what);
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
            out.startAt = static_cast<std::int64_t>(out.steps.size());
        }
        if (kind == ScriptLine::kStep) {
            if (!step.idle) {
                CheckNumbers(line, step);
            }
            FlightStep back;
            std::string backWhat;
            FUZZ_REQUIRE(flyover::ParseFlightScriptLine(flyover::FormatFlightStep(step), back,
                                                        backWhat) == ScriptLine::kStep &&
                             back == step,
                         "'%s' does not read back", flyover::FormatFlightStep(step).c_str());
            out.steps.push_back(step);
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
        std::string what;
        if (TooLong(line) ||
            flyover::ParseFlightScriptLine(line, step, what) != ScriptLine::kSkip) {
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

// With `header`, reads the seed header first and requires what `expected`
// says of it; a failed header then fails every Next the same way.
Outcome ReadStreamed(FlightScriptReader& reader, const std::string& name, const Header* header,
                     std::int64_t lineShift) {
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
    for (;;) {
        FlightStep step;
        std::string error;
        const FlightScriptReader::Status status = reader.Next(step, error);
        if (status == FlightScriptReader::Status::kEnd) {
            FUZZ_REQUIRE(reader.Next(step, error) == FlightScriptReader::Status::kEnd,
                         "the end does not stay");
            return out;
        }
        if (status == FlightScriptReader::Status::kStep) {
            out.steps.push_back(step);
            continue;
        }
        if (status == FlightScriptReader::Status::kStart) {
            FUZZ_REQUIRE(out.startAt < 0, "a second start marker read as one");
            out.startAt = static_cast<std::int64_t>(out.steps.size());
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
    FUZZ_REQUIRE(got.steps == expected.steps, "%s %s: %zu steps, the plain reading %zu", how, after,
                 got.steps.size(), expected.steps.size());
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

    for (const Header* withHeader : {static_cast<const Header*>(nullptr), &header}) {
        const char* const how = withHeader != nullptr ? "after the seed header" : "";
        {
            FlightScriptReader reader;
            reader.OpenText(text, "fuzz.txt");
            const Outcome got = ReadStreamed(reader, "fuzz.txt", withHeader, 0);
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
            const Outcome got = ReadStreamed(reader, "fuzz.txt", withHeader, 0);
            std::fclose(stream);
            if (withHeader == nullptr || header.ok) {
                RequireSame(plain, got, 0, "as a stream", how);
            }
        }
        {
            FlightScriptReader reader;
            reader.OpenText(padded, "fuzz.txt");
            const Outcome got = ReadStreamed(reader, "fuzz.txt", withHeader,
                                             static_cast<std::int64_t>(paddingLines));
            if (withHeader == nullptr || header.ok) {
                RequireSame(plain, got, static_cast<std::int64_t>(paddingLines),
                            "moved to the refill", how);
            }
        }
    }
    return 0;
}
