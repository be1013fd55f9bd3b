/*
 * Maps each call onto its POSIX counterpart and keeps no state of its own. A descriptor from
 * CreateExclusive goes to StreamOf; once that succeeds, fclose on the stream closes the descriptor
 * too.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "output/file_system.h"

namespace flyover {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

int ProcessId() {
    return static_cast<int>(getpid());
}

int CreateExclusive(const std::string& path) {
    return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
}

std::FILE* BinaryStandardOutput() {
    return stdout;
}

std::FILE* StreamOf(int descriptor) {
    return fdopen(descriptor, "wb");
}

void CloseDescriptor(int descriptor) {
    close(descriptor);
}

bool FlushToDisk(std::FILE* file) {
    // fsync reaches only what the kernel already holds, so the caller must fflush the stream first
    // or buffered bytes are missed.
    return fsync(fileno(file)) == 0;
}

bool SeekFromStart(std::FILE* file, std::int64_t offset) {
    return offset >= 0 && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool RenameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool IsStream(const struct stat& info) {
    return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode);
}

}  // namespace flyover
