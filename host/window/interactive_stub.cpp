// Interactive mode where this build has no window.
#include "console/messages.h"
#include "window/interactive.h"

namespace flyover {

int RunInteractive(const InteractiveOptions&) {
    PrintMessage(
        "the interactive window is not available in this build; try 'flyover demo' or 'flyover "
        "record'");
    return 1;
}

}  // namespace flyover
