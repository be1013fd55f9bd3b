// The operating system's file calls that an atomic file needs
// (files/atomic_file.h), one source per system: file_system_posix.cpp and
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

// Where an output named `path` goes once symbolic links are followed.
struct OutputPlace {
    enum class Kind {
        kNew,         // nothing there yet: a new file at `file`
        kRegular,     // a file at `file`, to be replaced; `info` is its status
        kDevice,      // a device or a pipe at `file`: written in place
        kDescriptor,  // one of this process's open descriptors (/dev/stdout,
                      // /dev/fd/N): written to `descriptor`, never replaced
        kFolder,
        kOther,  // a socket, say: neither written nor replaced
    };
    Kind kind = Kind::kNew;
    std::string file;  // the file itself, with every link followed
    int descriptor = -1;
    struct stat info {};
};

// False with errno set when the path cannot be looked at (too many links, a
// folder on the way that is missing or unreadable).
bool FindOutputPlace(const std::string& path, OutputPlace& place);

// The status of the file that an open descriptor leads to.
bool DescriptorStatus(int descriptor, struct stat& info);
// Whether two statuses are of one file; false where the system's statuses
// cannot tell (Windows), where callers compare names instead.
bool SameFileStatus(const struct stat& a, const struct stat& b);

// Creates `path` for writing (and reading back) only if it does not exist
// yet; -1 otherwise.
// `mode` is the permission bits, which the user's umask narrows.
int CreateExclusive(const std::string& path, int mode);
// The read-write mode that a new file gets: 0666 less the umask.
int NewFileMode();
// Gives the descriptor's file the owner, group and mode of `info` as far as
// the process may (a user who may not give a file away keeps the group and
// mode). False only when the mode itself cannot be set.
bool AdoptOwnerAndMode(int descriptor, const struct stat& info);
// Opens an existing device or pipe for writing. A pipe that no one reads
// yet is waited for while `giveUp` (null: never) returns false; then -1 with
// errno EINTR.
int OpenForWriting(const std::string& path, bool (*giveUp)());
// A new descriptor for the same open file.
int DuplicateDescriptor(int descriptor);

// A stdio stream on the descriptor, or null; CloseDescriptor for the failure.
// `readBack`: the stream may read as well (the descriptor was opened so, as
// CreateExclusive opens it).
std::FILE* StreamOf(int descriptor, bool readBack = false);
void CloseDescriptor(int descriptor);

// The process's standard output, set to write bytes as they are (no line-end
// translation).
std::FILE* BinaryStandardOutput();

// Puts what the stream has written on the disk.
bool FlushToDisk(std::FILE* file);

// Moves the stream's position to `offset` bytes from the start, 64-bit
// offsets included.
bool SeekFromStart(std::FILE* file, std::int64_t offset);
// The stream's position from the start, or -1.
std::int64_t PositionOf(std::FILE* file);

// Renames `from` over `to`, replacing it.
bool RenameOver(const std::string& from, const std::string& to);
// A second name `to` for the file `from` (a hard link); false where the file
// system has none.
bool LinkFile(const std::string& from, const std::string& to);
// Removes a file; safe to call from a signal handler (the path is a C string).
bool RemoveFile(const char* path);

// The folder `folder` ("" for the current one) opened for the calls below,
// which then find it wherever it has been moved since; -1 where the system
// cannot (or on failure), and the calls fall back to names.
int OpenFolder(const std::string& folder);
// Removes `name` from the open folder, or the file at the path `name` when
// `folder` is -1; safe to call from a signal handler.
bool RemoveFileIn(int folder, const char* name);
// Puts the folder's own changes (the names renamed into it) on the disk;
// true where there is nothing to do (-1, or a system whose renames are
// written through).
bool FlushFolder(int folder);

// Descriptors 0, 1 and 2 that were closed when the program started are opened
// on the null device, so that no file the program creates becomes one of them
// (a temporary on 1 would take whatever is written to standard output); each
// stays known as closed. Called first thing; a later call forgets what the
// one before found (the fuzz target closes and reopens standard output).
void ClaimStandardDescriptors();
bool StandardDescriptorClosed(int descriptor);

// Points standard output at standard error and gives back a descriptor for
// where it went (-1 on failure, standard output left as it was), so that
// whatever a module prints cannot mix with what is written there;
// RestoreStandardOutput puts it back.
int SetStandardOutputAside();
void RestoreStandardOutput(int saved);

// Bits for temporary names, different in each process and call.
std::uint64_t NameBits();

// While held, the signals that end the process wait: the renames that put a
// set of files in place are done or undone as one. Nests.
void HoldSignals();
void ReleaseSignals();

}  // namespace flyover
