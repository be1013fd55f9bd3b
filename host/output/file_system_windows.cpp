/*
 * Does the same work through the Microsoft C runtime, turning to the Win32 API for the rename
 * because the runtime's own rename refuses an existing target.
 */
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "output/file_system.h"

namespace flyover {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    // Either separator counts, whichever comes last: "out\a/b.gif" gives "out\a/".
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int ProcessId() {
    return _getpid();
}

int CreateExclusive(const std::string& path) {
    return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
}

std::FILE* BinaryStandardOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    return stdout;
}

std::FILE* StreamOf(int descriptor) {
    return _fdopen(descriptor, "wb");
}

void CloseDescriptor(int descriptor) {
    _close(descriptor);
}

bool FlushToDisk(std::FILE* file) {
    return _commit(_fileno(file)) == 0;
}

bool SeekFromStart(std::FILE* file, std::int64_t offset) {
    return offset >= 0 && _fseeki64(file, offset, SEEK_SET) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
    // Write-through makes the call return only once the move has reached the disk.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    // Win32 reports through GetLastError and not errno, so the reason is translated here; anything
    // but a denied access becomes EIO.
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

bool IsStream(const struct stat& info) {
    return (info.st_mode & _S_IFCHR) != 0;
}

}  // namespace flyover
