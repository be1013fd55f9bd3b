// The operating system's file calls that an atomic file needs
// (output/atomic_file.h), one source per system: file_system_posix.cpp and
// file_system_windows.cpp. Each failure leaves errno set, as the C library's
// own calls do.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace flyover {

// The folder part of `path`, with its trailing separator ("" for none).
std::string FolderOf(const std::string& path);

int ProcessId();

// Creates `path` for writing only if it does not exist yet; -1 otherwise. The
// mode is what the user's umask makes of read-write for everyone.
int CreateExclusive(const std::string& path);

// A stdio stream on the descriptor, or null; CloseDescriptor for the failure.
std::FILE* StreamOf(int descriptor);
void CloseDescriptor(int descriptor);

// The process's standard output, set to write bytes as they are (no line-end
// translation).
std::FILE* BinaryStandardOutput();

// Puts what the stream has written on the disk.
bool FlushToDisk(std::FILE* file);

// Moves the stream's position to `offset` bytes from the start, 64-bit
// offsets included.
bool SeekFromStart(std::FILE* file, std::int64_t offset);

// Renames `from` over `to`, replacing it.
bool RenameOver(const std::string& from, const std::string& to);

// Whether `info` is a device or a pipe: written in place, never replaced.
bool IsStream(const struct stat& info);

}  // namespace flyover
