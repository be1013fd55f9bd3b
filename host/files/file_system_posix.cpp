#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "files/file_system.h"

namespace flyover {
namespace {

// The descriptor that a name of the process's own descriptors stands for, or
// -1. Opening such a name would open the file behind the descriptor anew
// (from its start, not where the descriptor is) or, followed as a link,
// replace it: it is written through the descriptor instead.
int DescriptorNamed(const std::string& path) {
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/",
                                    "/proc/" + std::to_string(getpid()) + "/fd/"};
    for (const std::string& prefix : prefixes) {
        if (path.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string digits = path.substr(prefix.size());
        if (digits.empty() || digits.size() > 9) {
            return -1;
        }
        int descriptor = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return -1;
            }
            descriptor = descriptor * 10 + (c - '0');
        }
        return descriptor;
    }
    return -1;
}

bool ReadLink(const std::string& path, std::string& target) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target.assign(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

sigset_t heldBefore;
int holdDepth = 0;

}  // namespace

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool FindOutputPlace(const std::string& path, OutputPlace& place) {
    place = OutputPlace{};
    std::string current = path;
    for (int links = 0;; ++links) {
        place.file = current;
        place.descriptor = DescriptorNamed(current);
        if (place.descriptor >= 0) {
            place.kind = OutputPlace::Kind::kDescriptor;
            return true;
        }
        if (lstat(current.c_str(), &place.info) != 0) {
            if (errno == ENOENT) {
                place.kind = OutputPlace::Kind::kNew;
                return true;
            }
            return false;
        }
        const mode_t mode = place.info.st_mode;
        if (S_ISLNK(mode)) {
            std::string target;
            if (links == kMaxLinks) {
                errno = ELOOP;
                return false;
            }
            if (!ReadLink(current, target)) {
                return false;
            }
            if (target.empty() || target[0] != '/') {
                target.insert(0, FolderOf(current));
            }
            current = target;
            continue;
        }
        place.kind = S_ISREG(mode)                     ? OutputPlace::Kind::kRegular
                     : S_ISDIR(mode)                   ? OutputPlace::Kind::kFolder
                     : S_ISCHR(mode) || S_ISFIFO(mode) ? OutputPlace::Kind::kDevice
                                                       : OutputPlace::Kind::kOther;
        return true;
    }
}

bool DescriptorStatus(int descriptor, struct stat& info) {
    return fstat(descriptor, &info) == 0;
}

bool SameFileStatus(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int CreateExclusive(const std::string& path, int mode) {
    return open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
}

bool AdoptOwnerAndMode(int descriptor, const struct stat& info) {
    // Owner first: a change of owner clears the set-user-ID bits that the
    // mode may then set again.
    if (fchown(descriptor, info.st_uid, info.st_gid) != 0 &&
        fchown(descriptor, static_cast<uid_t>(-1), info.st_gid) != 0) {
        // Only the file's owner or the superuser may give it away: the file
        // stays the user's own, which it is anyway.
    }
    return fchmod(descriptor, info.st_mode & 07777) == 0;
}

int OpenForWriting(const std::string& path, bool (*giveUp)()) {
    // A pipe's open waits for its reader, and the signals restart it: it is
    // tried without waiting instead, again and again, so that a request to
    // stop is seen.
    for (;;) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            const int flags = fcntl(fd, F_GETFL);
            if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
                const int code = errno;
                close(fd);
                errno = code;
                return -1;
            }
            return fd;
        }
        if (errno != ENXIO) {
            return -1;
        }
        if (giveUp != nullptr && giveUp()) {
            errno = EINTR;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int DuplicateDescriptor(int descriptor) {
    return fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
}

std::FILE* BinaryStandardOutput() {
    return stdout;
}

std::FILE* StreamOf(int descriptor, bool readBack) {
    return fdopen(descriptor, readBack ? "w+b" : "wb");
}

void CloseDescriptor(int descriptor) {
    close(descriptor);
}

bool FlushToDisk(std::FILE* file) {
    return fsync(fileno(file)) == 0;
}

bool SeekFromStart(std::FILE* file, std::int64_t offset) {
    return offset >= 0 && fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::int64_t PositionOf(std::FILE* file) {
    return ftello(file);
}

bool RenameOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool LinkFile(const std::string& from, const std::string& to) {
    return link(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const char* path) {
    return unlink(path) == 0;
}

int OpenFolder(const std::string& folder) {
    return open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool RemoveFileIn(int folder, const char* name) {
    return (folder >= 0 ? unlinkat(folder, name, 0) : unlink(name)) == 0;
}

bool FlushFolder(int folder) {
    // Some file systems cannot sync a folder and say so (EINVAL): their
    // renames are as safe as they get.
    return folder < 0 || fsync(folder) == 0 || errno == EINVAL;
}

namespace {
bool closedAtStart[3] = {};
}  // namespace

void ClaimStandardDescriptors() {
    for (int fd = 0; fd < 3; ++fd) {
        closedAtStart[fd] = false;
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
            continue;
        }
        // open takes the lowest free descriptor, which is this one.
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        closedAtStart[fd] = true;
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

bool StandardDescriptorClosed(int descriptor) {
    return descriptor >= 0 && descriptor < 3 && closedAtStart[descriptor];
}

int SetStandardOutputAside() {
    std::fflush(stdout);
    const int saved = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        close(saved);
        return -1;
    }
    return saved;
}

void RestoreStandardOutput(int saved) {
    if (saved >= 0) {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
}

std::uint64_t NameBits() {
    static std::uint64_t counter = 0;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x =
        (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
        (static_cast<std::uint64_t>(now.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
    // A mixing step, so that neighbouring counts give unrelated names.
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

void HoldSignals() {
    if (holdDepth++ == 0) {
        sigset_t all;
        sigfillset(&all);
        sigprocmask(SIG_BLOCK, &all, &heldBefore);
    }
}

void ReleaseSignals() {
    if (holdDepth > 0 && --holdDepth == 0) {
        sigprocmask(SIG_SETMASK, &heldBefore, nullptr);
    }
}

}  // namespace flyover
