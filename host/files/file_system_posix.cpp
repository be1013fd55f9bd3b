#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

int OpenForWriting(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CLOEXEC);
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
