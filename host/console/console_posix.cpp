#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>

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

// A crash (in the module's Render, say) ends the process all the same, but
// its temporaries go first. The handler that was there before (a sanitizer's)
// then has the crash as it would have had it.
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction beforeCrash[NSIG];

const char* volatile crashNote = nullptr;
volatile std::sig_atomic_t crashExitCode = 0;

void OnCrash(int signal, siginfo_t* info, void* /*context*/) {
    if (removeTemporaries != nullptr) {
        removeTemporaries();
    }
    if (const char* note = crashNote; note != nullptr) {
        std::size_t length = 0;
        while (note[length] != '\0') {
            ++length;
        }
        // Nothing to do about a note that does not get out.
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, note, length);
    }
    if (crashExitCode != 0) {
        _exit(crashExitCode);
    }
    sigaction(signal, &beforeCrash[signal], nullptr);
    // A fault comes back as the instruction runs again, where the handler
    // before sees it as it was; a signal that was sent (abort, kill) is sent
    // again, and delivered once this handler returns.
    if (info == nullptr || info->si_code <= 0) {
        raise(signal);
    }
}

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

// Once: a second time, the handler before would be this one.
void InstallCrashHandlers() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // A stack of their own: the crash may be an overflow of the main thread's
    // stack, or code that left its stack pointer wrong.
    alignas(16) static char crashStack[64 * 1024];
    stack_t own{};
    own.ss_sp = crashStack;
    own.ss_size = sizeof crashStack;
    sigaltstack(&own, nullptr);
    for (const int signal : kCrashes) {
        struct sigaction action {};
        action.sa_sigaction = OnCrash;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_SIGINFO | SA_ONSTACK;
        if (sigaction(signal, &action, &beforeCrash[signal]) != 0) {
            beforeCrash[signal].sa_handler = SIG_DFL;
        }
    }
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
    InstallCrashHandlers();
    Install(SIGXFSZ, SIG_IGN);
    Install(SIGPIPE, SIG_IGN);
}

void SetCrashNote(const char* line, int exitCode) {
    InstallCrashHandlers();
    crashNote = nullptr;
    crashExitCode = exitCode;
    crashNote = line;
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

bool StdoutIsTerminal() {
    return isatty(STDOUT_FILENO) == 1;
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
