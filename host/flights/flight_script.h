// Flight scripts: a recorded or written flight, one line per frame.
//
// Format (text, one line per frame, '\n' or "\r\n" line ends):
//   TURN SPEED [KEYS] [*N]
//                       Step(TURN, SPEED) with KEYS held during that step;
//                       TURN and SPEED are signed 32-bit decimal integers,
//                       KEYS a word of the letters L R U D (each at most once)
//                       or "-" for none; no KEYS means none.
//   idle [*N]           StepIdle, no key held.
//                       "*N" (N from 1 to kMaxRepeat, digits without sign or
//                       leading zero) stands for the step N times over, so
//                       that a held key or an idle hour is one line.
//   new                 Start again: a new landscape, the camera at rest (N in
//                       the window). Like a step it follows its frame's Render.
//   start               not a step: the recorded part of the flight begins
//                       here. The lines before it rebuild what led up to it
//                       (each landscape and each frame depends on all that
//                       came before) and are flown without being recorded;
//                       the frames recorded run from the one on show here to
//                       the one after the last step. At most one per script.
//   blank lines and lines whose first non-blank character is '#' are ignored.
// Words are separated by spaces or tabs. After the last line every further
// frame is idle. docs/flight-script.md describes the format for users.
//
// Seed header: a comment "# seed N" (N from 0 to 4294967295) before the first
// step names the seed that the flight was flown with, so that a replay can
// start from the same landscape (the window writes one when it records). A
// comment whose words are "seed" and one more word is a seed header, and a
// bad N is an error; other comments, and any comment after the first step,
// stay plain comments. A NUL byte, a line longer than kMaxLineBytes, a value
// outside the 32-bit range, or more than kMaxScriptSteps steps in all is an
// error, never truncated or wrapped.
//
// FlightScriptReader streams: it holds one fixed buffer whatever the size of
// the script, and yields one step per Next. Errors are one line:
// "FILE:LINE: what is wrong". FlightScriptWriter writes the same format
// through a ByteSink, so that what it writes reads back as the same steps.
//
// The reader takes its bytes from a ScriptSource: text in memory here, files
// and streams in flights/flight_script_file.cpp, so that this file needs no
// file system and the web page compiles it as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_sink.h"
#include "loader/host_hooks.h"

namespace flyover {

struct FlightStep {
    bool idle = true;           // StepIdle; the fields below are then unused
    std::int32_t turn = 0;      // Step's turn input
    std::int32_t speed = 0;     // Step's speed input
    KeySet keys;                // held during the step
    bool newLandscape = false;  // Start again instead of a step; the rest unused

    bool operator==(const FlightStep&) const = default;
};

// Step(turn, speed) with `keys` held.
inline FlightStep Steer(std::int32_t turn, std::int32_t speed, KeySet keys = {}) {
    FlightStep step;
    step.idle = false;
    step.turn = turn;
    step.speed = speed;
    step.keys = keys;
    return step;
}

// Start again: a new landscape, the camera at rest.
inline FlightStep NewLandscape() {
    FlightStep step;
    step.newLandscape = true;
    return step;
}

inline constexpr std::size_t kMaxLineBytes = 4096;
// The largest N of "*N", and the most steps a script may have in all: the
// largest frame count a recording takes, so that every script's steps can be
// recorded.
inline constexpr std::int32_t kMaxRepeat = 2147483647;
inline constexpr std::int64_t kMaxScriptSteps = 2147483647;

enum class ScriptLine { kStep, kSkip, kStart, kError };

// Parses one line without its '\n'. kStep fills `step` and `times` (the
// line's "*N", else 1); kStart is the start marker; kError sets `what`
// (without file and line, which the reader adds).
ScriptLine ParseFlightScriptLine(std::string_view line, FlightStep& step, std::int32_t& times,
                                 std::string& what);

// The line that stands for `step`, without a line end: "12 -3 LU", "0 0 -",
// "idle", "new".
std::string FormatFlightStep(const FlightStep& step);
// The line that stands for `step` `times` times (1 to kMaxRepeat; a new
// landscape only once): FormatFlightStep's, with " *N" when times > 1.
std::string FormatFlightRun(const FlightStep& step, std::int32_t times);

// Where a reader's bytes come from.
class ScriptSource {
  public:
    virtual ~ScriptSource() = default;
    // Up to `room` bytes into `into`, `got` of them; `atEnd` once none are
    // left. False with `what` when reading fails.
    virtual bool Read(char* into, std::size_t room, std::size_t& got, bool& atEnd,
                      std::string& what) = 0;
};

class FlightScriptReader {
  public:
    enum class Status { kStep, kStart, kEnd, kError };

    FlightScriptReader();
    FlightScriptReader(const FlightScriptReader&) = delete;
    FlightScriptReader& operator=(const FlightScriptReader&) = delete;
    ~FlightScriptReader();

    // Reads the file at `path`, or standard input for "-" (a pipe will do:
    // the script is read once, front to back). False with `error` set when
    // it cannot be opened. (flights/flight_script_file.cpp)
    bool Open(const std::string& path, std::string& error);
    static constexpr const char* kStandardInput = "-";
    // Reads a stream that the caller opened and closes; `name` is for errors.
    // (flights/flight_script_file.cpp)
    void OpenStream(std::FILE* stream, std::string name);
    // Reads text in memory that outlives the reader; `name` is for errors.
    void OpenText(std::string_view text, std::string name);

    // Reads the blank and comment lines before the first step and sets
    // `seed` from a seed header among them (left alone without one). Call it
    // before the first Next, which then starts at the first step. False with
    // `error` ("FILE:LINE: ...") for a bad seed, two different seeds, or a
    // read failure.
    bool ReadSeedHeader(std::optional<std::uint32_t>& seed, std::string& error);

    // The next step, or kStart at the start marker. kEnd once the script is
    // exhausted (and from then on); kError sets `error` (a second start
    // marker, or steps past kMaxScriptSteps, is one), and the reader stays in
    // error.
    Status Next(FlightStep& step, std::string& error);
    // As Next, a run at a time: `step` `times` times over, the rest of a
    // repeated line (or all of it). Next and NextRun may be mixed.
    Status NextRun(FlightStep& step, std::int64_t& times, std::string& error);

    // The number of the line last read, from 1.
    std::int64_t lineNumber() const { return lineNumber_; }

  private:
    bool FindLine(std::string_view& line, std::string& what);
    bool Refill(std::string& what);
    void Reset(std::string name, std::unique_ptr<ScriptSource> source);

    std::unique_ptr<ScriptSource> source_;
    std::string name_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEof_ = false;
    bool failed_ = false;
    bool started_ = false;
    std::string failure_;
    std::int64_t lineNumber_ = 0;
    bool startChecked_ = false;  // a byte-order mark at the start is skipped
    FlightStep pending_;         // the rest of a repeated line
    std::int64_t pendingTimes_ = 0;
    std::int64_t steps_ = 0;  // the steps read, repeats counted
};

class FlightScriptWriter {
  public:
    explicit FlightScriptWriter(ByteSink sink) : sink_(sink) {}

    // "# text"; line breaks in `text` become spaces.
    bool WriteComment(std::string_view text);
    bool Write(const FlightStep& step);
    // `step` `times` times over (FormatFlightRun).
    bool WriteRun(const FlightStep& step, std::int32_t times);
    bool WriteStart();

  private:
    ByteSink sink_;
};

}  // namespace flyover
