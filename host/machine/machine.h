// The machine flyover runs on, as `flyover --version` and `flyover bench`
// report it: the processor's model and core count, the operating system, and
// the module's draw paths that this build has and this processor runs.
//
// DescribeMachine asks the system (machine_posix.cpp: /proc/cpuinfo, uname,
// /etc/os-release; machine_windows.cpp: the registry's processor and
// Windows version keys); a fact it cannot find is empty (cores: 0).
//
// The draw paths are the module's ways of drawing, which all give the same
// bytes: "avx2" and "sse2" (SIMD, where the build compiles them: CMake's
// TV_DRAW_PATHS) and "scalar", which every build has. The module takes the
// fastest one that the processor runs, asking the processor as this does
// (draw_paths.cpp); a module from another build (--module) may have others.
#pragma once

#include <string>
#include <vector>

namespace flyover {

struct MachineFacts {
    std::string processor;  // "AMD EPYC 7B13 64-Core Processor"
    unsigned cores = 0;     // threads the system runs at once
    std::string system;     // "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64"
};

MachineFacts DescribeMachine();

struct DrawPathFact {
    const char* name;  // "avx2", "sse2", "scalar"
    bool runsHere;     // this processor can run it
};

// This build's draw paths, fastest first, scalar last.
std::vector<DrawPathFact> BuiltDrawPaths();
// The one the module takes here: the first of BuiltDrawPaths that runs here.
const char* DrawPathTaken();

}  // namespace flyover
