// Fuzz target: the flight-script reader. The input is the script.
//
// The streaming reader must agree with the plain reading of the same text:
// split at '\n', each line longer than the limit (a final '\r' aside) is an
// error, every other line goes to ParseFlightScriptLine. It must yield the
// same steps and stop at the same line with the same complaint, as one
// printable line "NAME:LINE: what". It is run three ways: on the text in
// memory, on a stream of it, and with the text moved to just before the end
// of the reader's first buffer load by comment lines, so that lines cross
// the refill. Every step also survives FormatFlightStep and reading back, and
// its numbers agree with strtoll.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/flight_script.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using flyover::FlightScriptReader;
using flyover::FlightStep;
using flyover::ScriptLine;

struct Outcome {
    std::vector<FlightStep> steps;
    std::int64_t errorLine = 0;  // 0: no error
    std::string what;            // the error without "NAME:LINE: "
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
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
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        const bool crEnd = !line.empty() && line.back() == '\r';
        if (line.size() > flyover::kMaxLineBytes + (crEnd ? 1 : 0)) {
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

void CheckErrorLine(const std::string& error) {
    FUZZ_REQUIRE(!error.empty() && error.size() < 400, "error of %zu bytes", error.size());
    for (const char c : error) {
        FUZZ_REQUIRE(c >= 0x20 && c < 0x7F, "unprintable byte %d in the error '%s'",
                     static_cast<unsigned char>(c), error.c_str());
    }
}

Outcome ReadStreamed(FlightScriptReader& reader, const std::string& name) {
    Outcome out;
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
                 const char* how) {
    FUZZ_REQUIRE(got.steps == expected.steps, "%s: %zu steps, the plain reading %zu", how,
                 got.steps.size(), expected.steps.size());
    const std::int64_t expectedLine = expected.errorLine == 0 ? 0 : expected.errorLine + lineShift;
    FUZZ_REQUIRE(got.errorLine == expectedLine && got.what == expected.what,
                 "%s: error at line %lld '%s', the plain reading at %lld '%s'", how,
                 static_cast<long long>(got.errorLine), got.what.c_str(),
                 static_cast<long long>(expectedLine), expected.what.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Outcome plain = ReadPlainly(text);

    {
        FlightScriptReader reader;
        reader.OpenText(text, "fuzz.txt");
        RequireSame(plain, ReadStreamed(reader, "fuzz.txt"), 0, "in memory");
    }
    if (size > 0) {
        std::string copy = text;
        std::FILE* stream = fmemopen(copy.data(), copy.size(), "rb");
        FUZZ_REQUIRE(stream != nullptr, "fmemopen failed");
        FlightScriptReader reader;
        reader.OpenStream(stream, "fuzz.txt");
        const Outcome streamed = ReadStreamed(reader, "fuzz.txt");
        std::fclose(stream);
        RequireSame(plain, streamed, 0, "as a stream");
    }
    {
        // Comment lines up to the limit, ending a few bytes (from the input)
        // before the first buffer load of 64 KiB is full.
        const std::size_t shift = (size * 31 + (size > 0 ? data[0] : 0u)) % 4200;
        std::size_t padding = 64 * 1024 - shift;
        std::string padded;
        std::int64_t paddingLines = 0;
        while (padding > 0) {
            const std::size_t line = padding > 4000 ? 4000 : padding;
            padded += '#';
            padded.append(line - 2, 'x');
            padded += '\n';
            padding -= line;
            ++paddingLines;
            if (padding == 1) {  // no room for a line of its own: widen the last
                padded.insert(padded.size() - 1, 1, 'x');
                padding = 0;
            }
        }
        padded += text;
        FlightScriptReader reader;
        reader.OpenText(padded, "fuzz.txt");
        RequireSame(plain, ReadStreamed(reader, "fuzz.txt"), paddingLines, "moved to the refill");
    }
    return 0;
}
