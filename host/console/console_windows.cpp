#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdio>

#include "console/console.h"

namespace flyover {
namespace {

// 0 while nothing came; else the exit code that the request calls for.
volatile std::sig_atomic_t requestedExit = 0;
void (*removeTemporaries)() = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    // A second request ends the run: what is unfinished goes.
    if (requestedExit != 0 && removeTemporaries != nullptr) {
        removeTemporaries();
        return FALSE;
    }
    requestedExit = event == CTRL_C_EVENT ? 130 : event == CTRL_CLOSE_EVENT ? 129 : 143;
    // Closing the console ends the process once this returns; give the
    // recording a moment to finish its files first.
    if (event == CTRL_CLOSE_EVENT) {
        Sleep(2000);
    }
    return TRUE;
}

}  // namespace

void WatchInterrupts(void (*removeTemporaryFiles)()) {
    removeTemporaries = removeTemporaryFiles;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// A crash on Windows ends flyover at once (see console.h): no note.
void SetCrashNote(const char* /*line*/, int /*exitCode*/) {}

bool InterruptRequested() {
    return requestedExit != 0;
}

int InterruptExitCode() {
    return requestedExit != 0 ? static_cast<int>(requestedExit) : 1;
}

bool StderrIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace flyover
