#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "files/file_system.h"

namespace flyover {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Windows has no links that a program follows by itself here: the output is
// the path as given.
bool FindOutputPlace(const std::string& path, OutputPlace& place) {
    place = OutputPlace{};
    place.file = path;
    if (stat(path.c_str(), &place.info) != 0) {
        if (errno == ENOENT) {
            place.kind = OutputPlace::Kind::kNew;
            return true;
        }
        return false;
    }
    const int mode = place.info.st_mode;
    place.kind = (mode & _S_IFDIR) != 0   ? OutputPlace::Kind::kFolder
                 : (mode & _S_IFREG) != 0 ? OutputPlace::Kind::kRegular
                 : (mode & _S_IFCHR) != 0 ? OutputPlace::Kind::kDevice
                                          : OutputPlace::Kind::kOther;
    return true;
}

bool DescriptorStatus(int descriptor, struct stat& info) {
    return fstat(descriptor, &info) == 0;
}

// Windows gives every file the same st_ino (0).
bool SameFileStatus(const struct stat& /*a*/, const struct stat& /*b*/) {
    return false;
}

int CreateExclusive(const std::string& path, int /*mode*/) {
    return _open(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
}

// A replaced file takes the folder's permissions, as every new file there.
bool AdoptOwnerAndMode(int /*descriptor*/, const struct stat& /*info*/) {
    return true;
}

// Windows has no pipes in the file system that an open waits on.
int OpenForWriting(const std::string& path, bool (* /*giveUp*/)()) {
    return _open(path.c_str(), _O_WRONLY | _O_BINARY);
}

int DuplicateDescriptor(int descriptor) {
    const int copy = _dup(descriptor);
    if (copy >= 0) {
        _setmode(copy, _O_BINARY);
    }
    return copy;
}

std::FILE* StreamOf(int descriptor, bool readBack) {
    return _fdopen(descriptor, readBack ? "w+b" : "wb");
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

std::int64_t PositionOf(std::FILE* file) {
    return _ftelli64(file);
}

bool RenameOver(const std::string& from, const std::string& to) {
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

bool LinkFile(const std::string& from, const std::string& to) {
    if (CreateHardLinkA(to.c_str(), from.c_str(), nullptr)) {
        return true;
    }
    errno = EPERM;
    return false;
}

bool RemoveFile(const char* path) {
    return _unlink(path) == 0;
}

// An open folder cannot be renamed on Windows, and MoveFileEx writes the
// rename through: the names are enough.
int OpenFolder(const std::string& /*folder*/) {
    return -1;
}

bool RemoveFileIn(int /*folder*/, const char* name) {
    return _unlink(name) == 0;
}

bool FlushFolder(int /*folder*/) {
    return true;
}

// Only the POSIX build reopens closed standard descriptors.
void ClaimStandardDescriptors() {}

bool StandardDescriptorClosed(int /*descriptor*/) {
    return false;
}

int SetStandardOutputAside() {
    std::fflush(stdout);
    const int saved = _dup(1);
    if (saved >= 0 && _dup2(2, 1) != 0) {
        _close(saved);
        return -1;
    }
    return saved;
}

void RestoreStandardOutput(int saved) {
    if (saved >= 0) {
        std::fflush(stdout);
        _dup2(saved, 1);
        _close(saved);
    }
}

std::uint64_t NameBits() {
    static std::uint64_t counter = 0;
    std::uint64_t x = (static_cast<std::uint64_t>(_getpid()) << 32) ^ GetTickCount64() ^
                      (++counter * 0x9E3779B97F4A7C15u);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// The console's handler runs on its own thread and only sets a flag there.
void HoldSignals() {}
void ReleaseSignals() {}

}  // namespace flyover
