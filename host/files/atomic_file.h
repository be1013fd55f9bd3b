// Atomic file output: a file appears whole or not at all, and a set of files
// appears together or not at all.
//
// Open creates a temporary file with a short name of its own
// (".flyover-XXXXXXXXXX.tmp") in the target's folder, so that the final
// rename stays on one file system and a name that the file system accepts
// never becomes too long; bytes go to it through Sink(); Flush puts it on the
// disk; CommitTogether renames every file of a set over its target. Abandon,
// a failed commit, or destroying an uncommitted AtomicFile removes the
// temporary, so a failure never leaves a half-written file, nor a stray
// temporary.
//
// What the target is decides how it is written:
//   - a symbolic link is followed (through any chain of links): its final
//     target is replaced, in that target's own folder, and the link stays;
//   - a file that exists is replaced, and the new one gets its mode (and its
//     owner and group, where the process may set them); a new file gets the
//     usual mode from the umask;
//   - a character device or a pipe (/dev/null, /dev/full, a FIFO) is written
//     in place, never replaced;
//   - a name of one of the process's own descriptors (/dev/stdout,
//     /dev/stderr, /dev/fd/N, /proc/self/fd/N), and OpenStandardOutput, write
//     to that descriptor, wherever it leads;
//   - a folder or anything else (a socket) is refused.
// Streams cannot be taken back: a failed run may have written part of one.
//
// CommitTogether: only once every file of the set is flushed are any renamed;
// before its own rename, each existing target gets a second name, a hard link
// with a temporary name (or, where the file system has no hard links, it is
// moved there), so that if any rename fails, the ones already done are
// undone and every target is as it was. Signals wait while this happens. When
// all renames succeeded each folder is flushed to the disk too (a rename is a
// change of the folder, and a power loss could otherwise take it back), and
// only then are the second names removed; a folder that cannot be flushed
// fails the commit like a rename.
//
// A temporary is removed through its folder, opened when the file was: a
// folder renamed or moved during the run takes the temporary along, and it
// still goes.
//
// A crash or SIGKILL may leave a temporary; its name is never reused by a
// later run, which picks a fresh name and, should one exist, another.
// RemoveTemporaryFiles (safe in a signal handler) removes every temporary
// that exists at that moment.
//
// A pipe without a reader is waited for, until one opens it or the process
// is asked to stop (SetOpenGiveUp), which fails the Open.
//
// The sink seeks and reads back (host/byte_sink.h) when it writes a
// temporary file, not when it writes a stream.
//
// Every failure is one line, "cannot create/write 'PATH': reason" with the
// path escaped (text/text_scanner.h), in `error`; after a failed write the
// sink refuses all further bytes and Flush reports the first failure.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "files/byte_sink.h"

namespace flyover {

// The file-system calls that a commit makes, for tests that stand in for
// them (to fail one on purpose, or to see their order); a null member is the
// system's own.
struct CommitCalls {
    bool (*rename)(const std::string& from, const std::string& to) = nullptr;
    bool (*flushToDisk)(std::FILE* file) = nullptr;  // a temporary's bytes
    bool (*flushFolder)(int folder) = nullptr;       // the renames in a folder
};

struct FolderHandle;

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    bool Open(const std::string& path, std::string& error);
    // Writes to the process's standard output, shown as `name`.
    bool OpenStandardOutput(const std::string& name, std::string& error);
    ByteSink Sink();
    // Flushes to disk and closes; no more bytes go in. False with `error`
    // (and the temporary removed) on a write failure.
    bool Flush(std::string& error);
    // CommitTogether with this file alone.
    bool Commit(std::string& error);
    void Abandon();

    const std::string& path() const { return path_; }
    // The first write failure, empty while all went well.
    const std::string& writeError() const { return writeError_; }

  private:
    friend bool CommitTogether(std::span<AtomicFile* const> files, std::string& error,
                               const CommitCalls& calls);
    bool FlushWith(bool (*flushToDisk)(std::FILE*), std::string& error);
    friend class CommitSteps;  // CommitTogether's steps (atomic_file.cpp)
    static bool WriteTo(void* context, const void* data, std::size_t size);
    static bool SeekTo(void* context, std::int64_t offset);
    static std::int64_t ReadFrom(void* context, std::int64_t offset, void* data, std::size_t size);
    bool OpenStream(int descriptor, std::string& error);
    void CloseAndRemove();
    std::string Failure(const char* verb, int code) const;

    std::string path_;
    std::string target_;                    // the file that the temporary replaces
    std::string tempPath_;                  // empty when writing a stream
    std::shared_ptr<FolderHandle> folder_;  // the temporary's folder, open
    int tempSlot_ = -1;                     // where RemoveTemporaryFiles finds it
    bool targetExisted_ = false;
    std::FILE* file_ = nullptr;
    bool flushed_ = false;         // Flush succeeded; the temporary awaits its rename
    bool standardOutput_ = false;  // file_ is stdout: flushed, never closed
    std::string writeError_;
};

// Renames every file of the set into place, or none (see above).
bool CommitTogether(std::span<AtomicFile* const> files, std::string& error,
                    const CommitCalls& calls = {});

// While `giveUp` returns false, Open waits for a reader of a pipe; null (the
// default) waits until one comes. The recording passes the interrupt flag.
void SetOpenGiveUp(bool (*giveUp)());

// Removes every temporary of this process that exists now; safe to call from
// a signal handler.
void RemoveTemporaryFiles();

// Writes the file at `path` atomically with `body`, which gets the sink and
// returns false on failure (having set `error` or left it to the file).
template <class Body>
bool WriteFileAtomically(const std::string& path, std::string& error, Body&& body) {
    AtomicFile file;
    if (!file.Open(path, error)) {
        return false;
    }
    if (!body(file.Sink())) {
        if (!file.writeError().empty()) {
            error = file.writeError();
        } else if (error.empty()) {
            error = "cannot write '" + path + "'";
        }
        file.Abandon();
        return false;
    }
    return file.Commit(error);
}

}  // namespace flyover
