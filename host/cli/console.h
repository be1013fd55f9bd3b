// The console around a headless run: interrupts and whether stderr is a
// terminal. The only host code with signals or terminals in it, one source per
// system: console_posix.cpp, console_windows.cpp.
//
// WatchInterrupts makes Ctrl-C and termination requests (SIGINT / SIGTERM /
// SIGHUP on POSIX; Ctrl-C, Ctrl-Break and console close on Windows) set a flag
// instead of ending the process, so that a recording can finish its files; the
// work polls InterruptRequested between frames (the window between events).
// InterruptExitCode is the exit code for the request received, the same in
// every mode: 130 for Ctrl-C / SIGINT, 129 for a hang-up (SIGHUP, a closed
// console), 143 for SIGTERM and the other termination requests. Only the first request is caught; a
// second ends the process as usual. WatchInterrupts also makes a write to a pipe without a reader
// fail (SIGPIPE ignored) instead of ending the process.
#pragma once

namespace flyover {

void WatchInterrupts();
bool InterruptRequested();
int InterruptExitCode();

bool StderrIsTerminal();

}  // namespace flyover
