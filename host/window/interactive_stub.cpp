// Interactive mode where this build has no window.
#include "console/messages.h"
#include "window/interactive.h"

namespace flyover {

int RunInteractive(const InteractiveOptions&) {
#if FLYOVER_IMAGE_OUTPUT
    PrintMessage(
        "the interactive window is not available in this build; try 'flyover demo' or 'flyover "
        "record'");
#else
    PrintMessage("the interactive window is not available in this build; try 'flyover record'");
#endif
    return 1;
}

}  // namespace flyover
