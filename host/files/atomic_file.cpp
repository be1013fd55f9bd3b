#include "files/atomic_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "files/file_system.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

constexpr std::size_t kFileBufferBytes = 256 * 1024;

std::string Reason(int code) {
    return std::strerror(code);
}

// The temporaries that exist now, as C strings a signal handler can pass to
// RemoveFile. A recording has a handful of files at once (each output's
// temporary, and during a commit each old file's second name); a path too
// long for a slot is simply not found by RemoveTemporaryFiles.
struct TemporarySlot {
    std::size_t nameAt;  // where its name within that folder starts
    int folder;          // the open folder it is in, or -1
    volatile std::sig_atomic_t used;
    char path[4096];
};
TemporarySlot temporaries[16];

int RememberTemporary(const std::string& path, int folder) {
    for (int i = 0; i < static_cast<int>(std::size(temporaries)); ++i) {
        TemporarySlot& slot = temporaries[i];
        if (slot.used == 0 && path.size() < sizeof slot.path) {
            std::memcpy(slot.path, path.c_str(), path.size() + 1);
            slot.folder = folder;
            slot.nameAt = folder >= 0 ? FolderOf(path).size() : 0;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            slot.used = 1;
            return i;
        }
    }
    return -1;
}

void ForgetTemporary(int& slot) {
    if (slot >= 0) {
        temporaries[slot].used = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    slot = -1;
}

// Removes the file at `path` through the open folder that holds it.
bool RemoveThrough(int folder, const std::string& path) {
    return RemoveFileIn(folder, (folder >= 0 ? path.substr(FolderOf(path).size()) : path).c_str());
}

bool (*openGiveUp)() = nullptr;

// A new file with a short hidden name in `folder`, created exclusively; a name
// that exists (another run's, or a stale one) is passed over.
int CreateTemporary(const std::string& folder, int mode, std::string& path, int& lastErrno) {
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t bits = NameBits();
        std::string name = ".flyover-";
        for (int i = 0; i < 10; ++i) {
            name += kDigits[bits % 36];
            bits /= 36;
        }
        path = folder + name + ".tmp";
        const int fd = CreateExclusive(path, mode);
        lastErrno = errno;
        if (fd >= 0 || lastErrno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

// One open folder, shared by the files written in it: a recording of
// numbered PNGs has thousands of files in one folder, and one descriptor.
struct FolderHandle {
    std::string name;
    int fd = -1;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    FolderHandle(std::string folder, int descriptor) : name(std::move(folder)), fd(descriptor) {}
    ~FolderHandle() {
        if (fd >= 0) {
            CloseDescriptor(fd);
        }
    }
};

namespace {

std::shared_ptr<FolderHandle> OpenFolderHandle(const std::string& folder) {
    static std::vector<std::weak_ptr<FolderHandle>> open;
    std::erase_if(open, [](const auto& handle) { return handle.expired(); });
    for (const auto& weak : open) {
        if (auto handle = weak.lock(); handle != nullptr && handle->name == folder) {
            return handle;
        }
    }
    auto handle = std::make_shared<FolderHandle>(folder, OpenFolder(folder));
    open.push_back(handle);
    return handle;
}

int FdOf(const std::shared_ptr<FolderHandle>& folder) {
    return folder != nullptr ? folder->fd : -1;
}

}  // namespace

void SetOpenGiveUp(bool (*giveUp)()) {
    openGiveUp = giveUp;
}

void RemoveTemporaryFiles() {
    for (TemporarySlot& slot : temporaries) {
        if (slot.used != 0) {
            RemoveFileIn(slot.folder, slot.path + slot.nameAt);
            slot.used = 0;
        }
    }
}

AtomicFile::~AtomicFile() {
    CloseAndRemove();
}

std::string AtomicFile::Failure(const char* verb, int code) const {
    return std::string("cannot ") + verb + " " + QuotedName(path_) + ": " + Reason(code);
}

bool AtomicFile::OpenStream(int descriptor, std::string& error) {
    // Closed when the program started, and on the null device since.
    if (StandardDescriptorClosed(descriptor)) {
        error = Failure("write", EBADF);
        return false;
    }
    const int copy = DuplicateDescriptor(descriptor);
    file_ = copy >= 0 ? StreamOf(copy) : nullptr;
    if (file_ == nullptr) {
        error = Failure("create", errno);
        if (copy >= 0) {
            CloseDescriptor(copy);
        }
        return false;
    }
    return true;
}

bool AtomicFile::OpenStandardOutput(const std::string& name, std::string& error) {
    CloseAndRemove();
    path_ = name;
    writeError_.clear();
    return OpenStream(1, error);
}

bool AtomicFile::Open(const std::string& path, std::string& error) {
    CloseAndRemove();
    path_ = path;
    writeError_.clear();
    if (path.empty()) {
        error = "cannot create '': empty file name";
        return false;
    }
    OutputPlace place;
    if (!FindOutputPlace(path, place)) {
        error = Failure("create", errno);
        return false;
    }
    switch (place.kind) {
        case OutputPlace::Kind::kFolder:
            error = FolderNotFile("", path);
            return false;
        case OutputPlace::Kind::kOther:
            error = "cannot create " + QuotedName(path) + ": it is neither a file nor a device";
            return false;
        case OutputPlace::Kind::kDescriptor:
            return OpenStream(place.descriptor, error);
        case OutputPlace::Kind::kDevice: {
            const int fd = OpenForWriting(place.file, openGiveUp);
            if (fd < 0) {
                error = Failure("create", errno);
                return false;
            }
            const bool open = OpenStream(fd, error);
            CloseDescriptor(fd);
            return open;
        }
        case OutputPlace::Kind::kNew:
        case OutputPlace::Kind::kRegular:
            break;
    }

    target_ = place.file;
    targetExisted_ = place.kind == OutputPlace::Kind::kRegular;
    const std::string folder = FolderOf(target_);
    folder_ = OpenFolderHandle(folder);
    int lastErrno = 0;
    // A replacement starts private and then takes the old file's mode, so
    // that what it holds is never more widely readable than the old file.
    // Created and remembered as one, so that a signal in between cannot leave
    // a temporary that RemoveTemporaryFiles does not know.
    HoldSignals();
    const int fd = CreateTemporary(folder, targetExisted_ ? 0600 : 0666, tempPath_, lastErrno);
    tempSlot_ = fd >= 0 ? RememberTemporary(tempPath_, FdOf(folder_)) : -1;
    ReleaseSignals();
    if (fd < 0) {
        tempPath_.clear();
        error = Failure("create", lastErrno) + " (writing in " +
                (folder.empty() ? std::string(".") : ShownName(folder)) + ")";
        return false;
    }
    if (targetExisted_ && !AdoptOwnerAndMode(fd, place.info)) {
        error = Failure("create", errno);
        CloseDescriptor(fd);
        CloseAndRemove();
        return false;
    }
    file_ = StreamOf(fd, true);
    if (file_ == nullptr) {
        error = Failure("create", errno);
        CloseDescriptor(fd);
        CloseAndRemove();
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
    errno = 0;
    if (std::fwrite(data, 1, size, self->file_) != size) {
        self->writeError_ = self->Failure("write", errno != 0 ? errno : EIO);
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
        self->writeError_ = self->Failure("write", errno != 0 ? errno : EINVAL);
        return false;
    }
    return true;
}

std::int64_t AtomicFile::ReadFrom(void* context, std::int64_t offset, void* data,
                                  std::size_t size) {
    auto* self = static_cast<AtomicFile*>(context);
    if (self->file_ == nullptr || !self->writeError_.empty()) {
        return -1;
    }
    // The stream switches between writing and reading only across a seek,
    // and the writer expects its position unmoved.
    errno = 0;
    const std::int64_t position = PositionOf(self->file_);
    const bool there = position >= 0 && SeekFromStart(self->file_, offset);
    const std::size_t got = there ? std::fread(data, 1, size, self->file_) : 0;
    const bool failed = !there || std::ferror(self->file_) != 0;
    if (position < 0 || !SeekFromStart(self->file_, position) || failed) {
        self->writeError_ = self->Failure("read back", errno != 0 ? errno : EIO);
        return -1;
    }
    return static_cast<std::int64_t>(got);
}

ByteSink AtomicFile::Sink() {
    // Devices and pipes are written in place, and cannot go back.
    if (tempPath_.empty()) {
        return {this, &AtomicFile::WriteTo};
    }
    return {this, &AtomicFile::WriteTo, &AtomicFile::SeekTo, &AtomicFile::ReadFrom};
}

bool AtomicFile::Flush(std::string& error) {
    return FlushWith(FlushToDisk, error);
}

bool AtomicFile::FlushWith(bool (*flushToDisk)(std::FILE*), std::string& error) {
    if (flushed_) {
        return true;
    }
    if (file_ == nullptr) {
        error = "cannot write " + QuotedName(path_) + ": not open";
        return false;
    }
    if (writeError_.empty()) {
        errno = 0;
        if (std::fflush(file_) != 0 || (!tempPath_.empty() && !flushToDisk(file_))) {
            writeError_ = Failure("write", errno != 0 ? errno : EIO);
        }
    }
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0 && writeError_.empty()) {
        writeError_ = Failure("write", errno != 0 ? errno : EIO);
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
    AtomicFile* self = this;
    return CommitTogether(std::span<AtomicFile* const>(&self, 1), error);
}

void AtomicFile::Abandon() {
    CloseAndRemove();
}

void AtomicFile::CloseAndRemove() {
    flushed_ = false;
    if (file_ != nullptr && !standardOutput_) {
        std::fclose(file_);
    }
    file_ = nullptr;
    standardOutput_ = false;
    if (!tempPath_.empty()) {
        RemoveThrough(FdOf(folder_), tempPath_);
        tempPath_.clear();
    }
    ForgetTemporary(tempSlot_);
    folder_.reset();
}

namespace {

// One file's part in a commit: where its old file waits, and how far it got.
struct Replacement {
    AtomicFile* file = nullptr;
    std::string backup;  // the old file's second name; empty: there was none
    int backupSlot = -1;
    bool backupMoved = false;  // the old file was moved, not linked
    bool renamed = false;      // the new file is in place
};

bool SystemRename(const std::string& from, const std::string& to) {
    return RenameOver(from, to);
}

}  // namespace

using RenameFunction = bool (*)(const std::string&, const std::string&);

// The steps of CommitTogether, with a friend's view of the files.
class CommitSteps {
  public:
    // Puts one file's temporary in place, keeping the old file under a second
    // name; false with `error` set, `step` saying how far it got.
    static bool Replace(AtomicFile& file, Replacement& step, RenameFunction rename,
                        std::string& error) {
        step.file = &file;
        // The old file's second name, taken just before the rename: a file
        // that existed must not have gone since Open either.
        OutputPlace now;
        const bool exists =
            FindOutputPlace(file.target_, now) && now.kind == OutputPlace::Kind::kRegular;
        if (exists) {
            int lastErrno = 0;
            const int fd = CreateTemporary(FolderOf(file.target_), 0600, step.backup, lastErrno);
            if (fd < 0) {
                error = file.Failure("create", lastErrno);
                return false;
            }
            CloseDescriptor(fd);
            step.backupSlot = RememberTemporary(step.backup, FdOf(file.folder_));
            // The placeholder made the name ours; the link or the move takes
            // it over.
            RemoveThrough(FdOf(file.folder_), step.backup);
            if (!LinkFile(file.target_, step.backup)) {
                if (!rename(file.target_, step.backup)) {
                    error = file.Failure("create", errno);
                    return false;
                }
                step.backupMoved = true;
            }
        }
        if (!rename(file.tempPath_, file.target_)) {
            error = file.Failure("create", errno);
            return false;
        }
        step.renamed = true;
        file.tempPath_.clear();
        ForgetTemporary(file.tempSlot_);
        return true;
    }

    // The renames on the disk, each folder once, before the old files lose
    // their second names: a folder that cannot be flushed is undone like a
    // failed rename.
    static bool FlushFolders(const std::vector<Replacement>& done, bool (*flushFolder)(int),
                             std::string& error) {
        std::vector<int> flushed;
        for (const Replacement& step : done) {
            const int folder = FdOf(step.file->folder_);
            if (std::find(flushed.begin(), flushed.end(), folder) != flushed.end()) {
                continue;
            }
            errno = 0;
            if (!flushFolder(folder)) {
                error = step.file->Failure("write", errno != 0 ? errno : EIO);
                return false;
            }
            flushed.push_back(folder);
        }
        return true;
    }

    // Undoes the replacements in reverse order: each target gets its old
    // file back, or goes when there was none.
    static void Undo(std::vector<Replacement>& done, RenameFunction rename, std::string& error) {
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const std::string& target = it->file->target_;
            if (!it->backup.empty() && (it->renamed || it->backupMoved)) {
                if (!rename(it->backup, target)) {
                    // The old file's only name now: it stays, and the user
                    // learns where.
                    error += "; the old file is kept as " + QuotedName(it->backup);
                    ForgetTemporary(it->backupSlot);
                }
                it->backup.clear();
            } else if (it->renamed) {
                RemoveFile(target.c_str());
            }
        }
    }

    // The old files' second names go, with the temporaries' records.
    static void Forget(std::vector<Replacement>& done) {
        for (Replacement& step : done) {
            if (!step.backup.empty()) {
                RemoveThrough(FdOf(step.file->folder_), step.backup);
            }
            ForgetTemporary(step.backupSlot);
        }
    }

    static bool IsStream(const AtomicFile& file) { return file.tempPath_.empty(); }

    static bool Flush(AtomicFile& file, bool (*flushToDisk)(std::FILE*), std::string& error) {
        return file.FlushWith(flushToDisk, error);
    }

    static void Finish(AtomicFile& file, bool ok) {
        if (!ok) {
            file.CloseAndRemove();
        }
        file.flushed_ = false;
        file.folder_.reset();
    }
};

bool CommitTogether(std::span<AtomicFile* const> files, std::string& error,
                    const CommitCalls& calls) {
    const auto rename = calls.rename != nullptr ? calls.rename : SystemRename;
    const auto flushToDisk = calls.flushToDisk != nullptr ? calls.flushToDisk : FlushToDisk;
    const auto flushFolder = calls.flushFolder != nullptr ? calls.flushFolder : FlushFolder;
    for (AtomicFile* file : files) {
        if (!CommitSteps::Flush(*file, flushToDisk, error)) {
            for (AtomicFile* other : files) {
                other->Abandon();
            }
            return false;
        }
    }

    HoldSignals();
    std::vector<Replacement> done;
    done.reserve(files.size());
    bool ok = true;
    for (AtomicFile* file : files) {
        if (CommitSteps::IsStream(*file)) {
            continue;  // a stream: nothing to put in place
        }
        Replacement step;
        ok = CommitSteps::Replace(*file, step, rename, error);
        done.push_back(step);
        if (!ok) {
            break;
        }
    }
    if (ok) {
        ok = CommitSteps::FlushFolders(done, flushFolder, error);
    }
    if (!ok) {
        CommitSteps::Undo(done, rename, error);
    }
    CommitSteps::Forget(done);
    for (AtomicFile* file : files) {
        CommitSteps::Finish(*file, ok);
    }
    ReleaseSignals();
    return ok;
}

}  // namespace flyover
