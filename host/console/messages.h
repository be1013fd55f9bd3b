// Messages to the user: every line on stderr, prefixed "flyover: ", so that
// stdout stays free for results (help, bench figures, and a recording written
// to '-').
//
// PrintMessage is for what must be seen: errors and warnings. PrintNote is
// for what went well (files written, where to find them) and is left out
// under --quiet (SetQuiet), as is the progress bar.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace flyover {

inline bool& QuietFlag() {
    static bool quiet = false;
    return quiet;
}

inline void SetQuiet(bool quiet) {
    QuietFlag() = quiet;
}

inline bool Quiet() {
    return QuietFlag();
}

inline void PrintMessage(const std::string& line) {
    std::fprintf(stderr, "flyover: %s\n", line.c_str());
    std::fflush(stderr);
}

inline void PrintNote(const std::string& line) {
    if (!Quiet()) {
        PrintMessage(line);
    }
}

// Writes a result (the help, a palette) to stdout. stdio's later calls no
// longer say why a write failed: the first failure's reason is kept, for the
// one line that the program ends with (0 while none failed).
inline int& ResultWriteError() {
    static int reason = 0;
    return reason;
}

inline void PrintResult(const std::string& text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() &&
        ResultWriteError() == 0) {
        ResultWriteError() = errno != 0 ? errno : EIO;
    }
}

// "1 frame", "2 frames": `count` and the noun, plural unless it is one.
inline std::string CountOf(std::int64_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace flyover
