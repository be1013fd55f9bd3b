// The console around a headless run: interrupts, whether stderr and stdout
// are terminals and how wide stderr's is. The only host code with signal
// handlers or terminals in it, one source per system: console_posix.cpp,
// console_windows.cpp.
//
// WatchInterrupts makes Ctrl-C and termination requests (SIGINT, SIGTERM and
// SIGHUP on POSIX; Ctrl-C, Ctrl-Break and console close on Windows) set a flag
// instead of ending the process, so that a recording can finish its files; the
// work polls InterruptRequested between frames (the window between events).
// InterruptExitCode is the exit code for the request received, the same in
// every mode: 128 plus the signal's number (130 for SIGINT, 143 for SIGTERM,
// 129 for SIGHUP; on Windows 130 for Ctrl-C, 129 for a closed console, 143
// for the other requests). A second request, while the files are still being
// finished, ends the process at once: `removeTemporaryFiles` (which must be
// safe in a signal handler) runs first, so nothing half-written stays.
//
// Every other catchable signal whose default is to end the process (SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, ...) runs
// `removeTemporaryFiles` and then ends it as the signal would. SIGXFSZ and
// SIGPIPE are ignored: a file past the size limit, or a pipe without a reader,
// fails the write (EFBIG, EPIPE), which the recording reports as any write
// error. Crashes (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, ...) run
// `removeTemporaryFiles` and then end the process as they would have (through
// whatever handler was there before, a sanitizer's say); SIGKILL may leave a
// temporary (see files/atomic_file.h).
//
// KeepUnseenMessages, first thing in main, and ShowUnseenMessages(exitCode),
// last thing, are for a windowed program started without a console (on
// Windows, flyover.exe from the Explorer or a file's "Open with"), whose
// stderr goes nowhere: there, stderr goes to a temporary file in the
// meantime, and when the run fails its last lines are shown in a message box;
// the file is removed either way. Where stderr reaches something (a console,
// a redirection, a terminal under wine), and on POSIX, both do nothing.
#pragma once

namespace flyover {

void WatchInterrupts(void (*removeTemporaryFiles)());
// The line (with its newline) that a crash writes to stderr before it ends
// the process, or null for none; the text must outlive the setting. Whoever
// runs foreign code (the loader) says so here. With an `exitCode`, the crash
// ends the process with that code instead, as a failure like any other (a
// module that crashes the system's loader cannot be loaded).
void SetCrashNote(const char* line, int exitCode = 0);
bool InterruptRequested();
int InterruptExitCode();

bool StderrIsTerminal();
// Whether standard output is a terminal, which binary output would garble.
bool StdoutIsTerminal();
// The width of the terminal that stderr shows on, in columns: the terminal's
// own answer, else the COLUMNS variable (a positive number), else 80.
int StderrColumns();

void KeepUnseenMessages();
void ShowUnseenMessages(int exitCode);

}  // namespace flyover
