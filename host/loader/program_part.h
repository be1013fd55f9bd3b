// Parts of flyover that only some commands need, each a shared library of
// its own beside the executable, loaded when first needed. The window is one:
// it and SDL2, with the fifty libraries SDL2 pulls in (X11, Wayland, sound,
// input), load only when the window opens, so that the headless commands
// (record, bench, demo, help) start without them.
//
// A part carries its own copy of the rest of flyover that it calls, so that
// the executable exports nothing for it (only the two host hooks); what must
// be one per process, the hooks' state (loader/host_hooks.h), the
// executable hands it at its entry. The entry's arguments are the
// executable's own types, so a part and its executable must come from the
// same build. The loading itself lives with the module's in
// loader/module_loader_posix.cpp; Windows builds have no parts.
#pragma once

#include <string>

namespace flyover {

struct InteractiveOptions;
struct InputState;

// The window part and its one export: runs the window with `options`,
// keeping the hooks' state in `inputState`, the executable's.
inline constexpr const char* kWindowPartFileName = "libflyover_window.so";
inline constexpr const char* kWindowPartEntry = "FlyoverRunWindow";
extern "C" {
using WindowPartEntry = int (*)(const InteractiveOptions* options, InputState* inputState);
}

// Loads `fileName` from the running executable's folder (or, in an installed
// tree, from flyover/ in its library folder), for the rest of the process's
// life, and returns the address of its C function `entry`; null
// with `error` set to one line naming the file when it cannot.
void* LoadProgramPart(const char* fileName, const char* entry, std::string& error);

}  // namespace flyover
