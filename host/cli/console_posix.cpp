#include <unistd.h>

#include <csignal>

#include "cli/console.h"

namespace flyover {
namespace {

// 0 while nothing came; else the exit code that the request calls for.
volatile std::sig_atomic_t requestedExit = 0;

void OnSignal(int signal) {
    requestedExit = signal == SIGINT ? 130 : signal == SIGHUP ? 129 : 143;
}

}  // namespace

void WatchInterrupts() {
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
}

bool InterruptRequested() {
    return requestedExit != 0;
}

int InterruptExitCode() {
    return requestedExit != 0 ? static_cast<int>(requestedExit) : 1;
}

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace flyover
