#include <csignal>

#include "cli/console.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <cstdio>
#else
#include <unistd.h>
#endif

namespace flyover {
namespace {

// 0 while nothing came; else the exit code that the request calls for.
volatile std::sig_atomic_t requestedExit = 0;

#if defined(_WIN32)
BOOL WINAPI OnConsoleEvent(DWORD event) {
    requestedExit = event == CTRL_C_EVENT ? 130 : 143;
    // Closing the console ends the process once this returns; give the
    // recording a moment to finish its files first.
    if (event == CTRL_CLOSE_EVENT) {
        Sleep(2000);
    }
    return TRUE;
}
#else
void OnSignal(int signal) {
    requestedExit = signal == SIGINT ? 130 : 143;
}
#endif

}  // namespace

void WatchInterrupts() {
#if defined(_WIN32)
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted writes: the work notices the flag between frames.
    // Only the first request is caught: if the recording cannot finish (a
    // write stuck on a stalled pipe, say), a second one ends the process.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal is a termination request like any other.
    sigaction(SIGHUP, &action, nullptr);
    // An output pipe whose reader went away must fail the write, so that the
    // recording reports it and removes its other files, rather than end the
    // process with their temporaries left behind.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
#endif
}

bool InterruptRequested() {
    return requestedExit != 0;
}

int InterruptExitCode() {
    return requestedExit != 0 ? static_cast<int>(requestedExit) : 1;
}

bool StderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace flyover
