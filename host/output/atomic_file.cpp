/*
 * Writes an output so that a regular file appears under its name only when complete: the bytes go
 * to a temporary file in the same folder, which Commit renames over the target. Standard output
 * and streams are written in place, which an empty tempPath_ marks. The order is Open, writes
 * through Sink, then Commit, with Flush before it if the caller wants write errors earlier. The
 * first write or seek error is kept in writeError_, stops later writes and comes out of Flush.
 * Whatever is not committed is removed by Abandon, the destructor or the next Open.
 */
#include "output/atomic_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "output/file_system.h"

namespace flyover {
namespace {

constexpr std::size_t kFileBufferBytes = 256 * 1024;

std::string Reason(int code) {
    return std::strerror(code);
}

// Counts on FolderOf giving the leading part of the path with its separator: "out/a.bin" less
// "out/" is "a.bin".
std::string NameOf(const std::string& path) {
    return path.substr(FolderOf(path).size());
}

// What stands at `path` now.
enum class Target { kNone, kRegular, kStream, kFolder, kOther };

Target Inspect(const std::string& path) {
    struct stat info {};
    // Any failure of stat counts as nothing there; if the folder is the trouble, creating the
    // temporary file reports it.
    if (stat(path.c_str(), &info) != 0) {
        return Target::kNone;
    }
    if (S_ISDIR(info.st_mode)) {
        return Target::kFolder;
    }
    if (S_ISREG(info.st_mode)) {
        return Target::kRegular;
    }
    return IsStream(info) ? Target::kStream : Target::kOther;
}

}  // namespace

AtomicFile::~AtomicFile() {
    CloseAndRemove();
}

bool AtomicFile::Open(const std::string& path, std::string& error) {
    CloseAndRemove();
    path_ = path;
    writeError_.clear();
    if (path.empty()) {
        error = "cannot create '': empty file name";
        return false;
    }
    if (path == "-") {
        file_ = BinaryStandardOutput();
        standardOutput_ = true;
        return true;
    }
    const Target target = Inspect(path);
    if (target == Target::kFolder) {
        error = "cannot create '" + path + "': it is a folder";
        return false;
    }
    if (target == Target::kOther) {
        error = "cannot create '" + path + "': it is neither a file nor a device";
        return false;
    }
    if (target == Target::kStream) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) {
            error = "cannot create '" + path + "': " + Reason(errno);
            return false;
        }
        return true;
    }

    // A hidden name of our own beside the target; retried on the rare clash.
    static unsigned counter = 0;
    int fd = -1;
    int lastErrno = 0;
    // Only a name already taken is worth another try, and the counter makes the next name differ;
    // any other error would just repeat.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempPath_ = FolderOf(path) + "." + NameOf(path) + ".tmp-" + std::to_string(ProcessId()) +
                    "-" + std::to_string(counter++);
        fd = CreateExclusive(tempPath_);
        lastErrno = errno;
        if (fd < 0 && lastErrno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        // No file was created here, and after 100 clashes the name belongs to someone else's file,
        // so it must be forgotten before CloseAndRemove could delete that.
        tempPath_.clear();
        const std::string folder = FolderOf(path).empty() ? std::string(".") : FolderOf(path);
        error =
            "cannot create '" + path + "': " + Reason(lastErrno) + " (writing in " + folder + ")";
        return false;
    }
    file_ = StreamOf(fd);
    if (file_ == nullptr) {
        // Saved first, since the cleanup calls may change errno.
        const int code = errno;
        CloseDescriptor(fd);
        std::remove(tempPath_.c_str());
        tempPath_.clear();
        error = "cannot create '" + path + "': " + Reason(code);
        return false;
    }
    std::setvbuf(file_, nullptr, _IOFBF, kFileBufferBytes);
    return true;
}

bool AtomicFile::WriteTo(void* context, const void* data, std::size_t size) {
    auto* self = static_cast<AtomicFile*>(context);
    if (self->file_ == nullptr || !self->writeError_.empty()) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    // A short write need not set errno, so it is cleared first and EIO stands in when it stays 0.
    errno = 0;
    if (std::fwrite(data, 1, size, self->file_) != size) {
        const int code = errno != 0 ? errno : EIO;
        self->writeError_ = "cannot write '" + self->path_ + "': " + Reason(code);
        return false;
    }
    return true;
}

bool AtomicFile::SeekTo(void* context, std::int64_t offset) {
    auto* self = static_cast<AtomicFile*>(context);
    if (self->file_ == nullptr || !self->writeError_.empty()) {
        return false;
    }
    errno = 0;
    if (!SeekFromStart(self->file_, offset)) {
        const int code = errno != 0 ? errno : EINVAL;
        self->writeError_ = "cannot write '" + self->path_ + "': " + Reason(code);
        return false;
    }
    return true;
}

// The sink holds a bare pointer to this object, which must stay in place while it is used; take it
// after Open, which decides whether seeking is offered.
ByteSink AtomicFile::Sink() {
    // Devices and pipes are written in place, and cannot go back.
    return {this, &AtomicFile::WriteTo, tempPath_.empty() ? nullptr : &AtomicFile::SeekTo};
}

bool AtomicFile::Flush(std::string& error) {
    if (file_ == nullptr) {
        error = "cannot write '" + path_ + "': not open";
        return false;
    }
    if (writeError_.empty()) {
        errno = 0;
        // The data must reach the disk before Commit renames the file, or a crash could leave the
        // final name on incomplete contents.
        if (std::fflush(file_) != 0 || (!tempPath_.empty() && !FlushToDisk(file_))) {
            writeError_ = "cannot write '" + path_ + "': " + Reason(errno != 0 ? errno : EIO);
        }
    }
    std::FILE* file = file_;
    // Cleared before fclose, which ends the stream even when it fails, so that CloseAndRemove
    // cannot close it twice.
    file_ = nullptr;
    errno = 0;
    if (!standardOutput_ && std::fclose(file) != 0 && writeError_.empty()) {
        writeError_ = "cannot write '" + path_ + "': " + Reason(errno != 0 ? errno : EIO);
    }
    if (!writeError_.empty()) {
        error = writeError_;
        CloseAndRemove();
        return false;
    }
    flushed_ = true;
    return true;
}

bool AtomicFile::Commit(std::string& error) {
    if (!flushed_ && !Flush(error)) {
        return false;
    }
    flushed_ = false;
    if (!tempPath_.empty()) {
        if (!RenameOver(tempPath_, path_)) {
            error = "cannot create '" + path_ + "': " + Reason(errno);
            CloseAndRemove();
            return false;
        }
        // The temporary name is gone now; forgetting it leaves the destructor nothing to remove.
        tempPath_.clear();
    }
    return true;
}

void AtomicFile::Abandon() {
    CloseAndRemove();
}

// Can be called in any state and repeatedly; standard output is let go but not closed, and bytes
// already written in place stay.
void AtomicFile::CloseAndRemove() {
    flushed_ = false;
    if (file_ != nullptr && !standardOutput_) {
        std::fclose(file_);
    }
    file_ = nullptr;
    standardOutput_ = false;
    if (!tempPath_.empty()) {
        std::remove(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace flyover
