#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "console/console.h"
#include "console/console_columns.h"

namespace flyover {
namespace {

// 0 while nothing came; else the exit code that the request calls for.
volatile std::sig_atomic_t requestedExit = 0;
void (*removeTemporaries)() = nullptr;

// Removes what is unfinished and ends the process as `signal` would have
// ended it, so that whoever waits for it sees the signal.
void EndBy(int signal) {
    if (removeTemporaries != nullptr) {
        removeTemporaries();
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    // Delivered once the handler returns, where it is no longer blocked.
    raise(signal);
}

void OnRequest(int signal) {
    if (requestedExit != 0) {
        EndBy(signal);
        return;
    }
    requestedExit = 128 + signal;
}

// The signals that ask a program to stop: the recording finishes its files.
constexpr int kRequests[] = {SIGINT, SIGTERM, SIGHUP};
// The others whose default ends the process: nothing can be finished, but
// nothing half-written stays.
constexpr int kEnding[] = {
    SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#if defined(SIGPOLL)
    SIGPOLL,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
};

void Install(int signal, void (*handler)(int)) {
    // A signal that the caller ignores (nohup, say) stays ignored.
    struct sigaction current {};
    if (handler != SIG_IGN && sigaction(signal, nullptr, &current) == 0 &&
        current.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    // Every other watched signal waits while one is handled.
    sigfillset(&action.sa_mask);
    // Restart interrupted writes: the work notices the flag between frames.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

void WatchInterrupts(void (*removeTemporaryFiles)()) {
    removeTemporaries = removeTemporaryFiles;
    for (const int signal : kRequests) {
        Install(signal, OnRequest);
    }
    for (const int signal : kEnding) {
        Install(signal, EndBy);
    }
    Install(SIGXFSZ, SIG_IGN);
    Install(SIGPIPE, SIG_IGN);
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

int StderrColumns() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return ColumnsFromEnvironment();
}

// Whoever starts a program here gives it a stderr.
void KeepUnseenMessages() {}

void ShowUnseenMessages(int /*exitCode*/) {}

}  // namespace flyover
