// What the freestanding host has instead of a C run-time: the few kernel32
// functions it calls, declared here from their documented signatures, and
// small helpers for its messages, its command line and its files.
//
// Everything is 32-bit Windows: __stdcall system calls, 8-bit ANSI strings.
// Messages go to the standard error handle, one line each, ending in "\n".
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
__declspec(dllimport) void* __stdcall CreateFileA(const char* name, uint32_t access, uint32_t share,
                                                  void* security, uint32_t disposition,
                                                  uint32_t attributes, void* templateFile);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(uint32_t code);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) char* __stdcall GetCommandLineA();
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* __stdcall GetStdHandle(uint32_t which);
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) int __stdcall ReadFile(void* file, void* buffer, uint32_t size,
                                             uint32_t* read, void* overlapped);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, uint32_t size,
                                              uint32_t* written, void* overlapped);

// Defined in freestanding.cpp.
void* memset(void* destination, int value, size_t size);
void* memcpy(void* destination, const void* source, size_t size);
}

namespace host {

// Writes "platform_abi_host: " and the parts to standard error as one line.
void Say(const char* first, const char* second = "", const char* third = "");
// Say, then ExitProcess(1).
[[noreturn]] void Fail(const char* first, const char* second = "", const char* third = "");

// Splits the command line into at most `capacity` words in place: words are
// separated by spaces or tabs, and double quotes group (without escapes).
// Returns the number of words, the program's name first.
int SplitCommandLine(char* line, char** words, int capacity);

// A decimal number from 0 to `largest`; false for anything else.
bool ParseUnsigned(const char* text, size_t length, uint32_t largest, uint32_t& value);

// The whole file at `path` into `buffer`; false when it cannot be read or
// does not fit.
bool ReadWholeFile(const char* path, char* buffer, size_t capacity, size_t& size);

// A file written from scratch; Write fails the program on any error.
class OutputFile {
  public:
    explicit OutputFile(const char* path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const void* data, uint32_t size);

  private:
    const char* path_;
    void* handle_;
};

}  // namespace host
