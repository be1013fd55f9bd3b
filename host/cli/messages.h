// Messages to the user: every line on stderr, prefixed "flyover: ", so that
// stdout stays free for data (a raw recording may go to /dev/stdout).
#pragma once

#include <cstdio>
#include <string>

namespace flyover {

inline void PrintMessage(const std::string& line) {
    std::fprintf(stderr, "flyover: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace flyover
