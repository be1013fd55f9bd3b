// Interactive mode through the window part (loader/program_part.h): the
// window and SDL2 load only now, so that the headless commands start
// without them.
#include <cstring>
#include <string>

#include "console/messages.h"
#include "loader/host_hooks.h"
#include "loader/program_part.h"
#include "window/interactive.h"

namespace flyover {

int RunInteractive(const InteractiveOptions& options) {
    std::string error;
    void* entry = LoadProgramPart(kWindowPartFileName, kWindowPartEntry, error);
    if (entry == nullptr) {
        PrintMessage("the window is not available: " + error);
        return 1;
    }
    WindowPartEntry run = nullptr;
    static_assert(sizeof run == sizeof entry);
    std::memcpy(&run, &entry, sizeof run);
    return run(&options, &OwnInputState());
}

}  // namespace flyover
