#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/console_columns.h"

namespace flyover {
namespace {

// 0 while nothing came; else the exit code that the request calls for.
volatile std::sig_atomic_t requestedExit = 0;
void (*removeTemporaries)() = nullptr;

// Where stderr went for want of a console; empty when it has one.
std::wstring unseenMessagesPath;
// A message box shows this much of the end: the failure is the last line.
constexpr long kShownBytes = 2048;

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

// _isatty is true for every character device, the NUL device too: only a
// console has a console mode.
bool StdoutIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

int StderrColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) {
            return columns;
        }
    }
    return ColumnsFromEnvironment();
}

void KeepUnseenMessages() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
        return;
    }
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    wchar_t path[MAX_PATH];
    if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"fly", 0, path) == 0) {
        return;
    }
    if (_wfreopen(path, L"w+", stderr) == nullptr) {
        DeleteFileW(path);
        return;
    }
    unseenMessagesPath = path;
}

void ShowUnseenMessages(int exitCode) {
    if (unseenMessagesPath.empty()) {
        return;
    }
    std::string text;
    if (exitCode != 0 && std::fflush(stderr) == 0) {
        const long end = std::ftell(stderr);
        const long start = end > kShownBytes ? end - kShownBytes : 0;
        if (end > 0 && std::fseek(stderr, start, SEEK_SET) == 0) {
            text.resize(static_cast<std::size_t>(end - start));
            text.resize(std::fread(text.data(), 1, text.size(), stderr));
        }
    }
    std::fclose(stderr);
    DeleteFileW(unseenMessagesPath.c_str());
    const int size = static_cast<int>(text.size());
    const int wideSize = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    if (wideSize <= 0) {
        return;
    }
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), wideSize);
    MessageBoxW(nullptr, wide.c_str(), L"flyover", MB_OK | MB_ICONERROR);
}

}  // namespace flyover
