// Atomic file output: a file appears whole or not at all.
//
// Open creates a temporary file beside the target (same folder, so that the
// final rename stays on one file system); bytes go to it through Sink();
// Commit flushes it to disk and renames it over the target. Abandon, a failed
// Commit, or destroying an uncommitted AtomicFile removes the temporary, so a
// failure never leaves a half-written file, nor a stray temporary. Several
// files that must appear together call Flush on each first (where late write
// errors show, e.g. a full disk), then Commit on each, which then only
// renames.
//
// A target that already exists and is a character device or a pipe (for
// example /dev/null, /dev/stdout or /dev/full) cannot be replaced by a rename:
// it is written directly, and a write error is still reported. The path "-"
// is the process's standard output, written directly too and never closed.
//
// The sink seeks (host/byte_sink.h) when it writes a temporary file, not
// when it writes a device or a pipe.
//
// Every failure is one line, "cannot create/write 'PATH': reason", in
// `error`; after a failed write the sink refuses all further bytes and
// Commit reports the first failure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "output/byte_sink.h"

namespace flyover {

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    bool Open(const std::string& path, std::string& error);
    ByteSink Sink();
    // Flushes to disk and closes; no more bytes go in. False with `error`
    // (and the temporary removed) on a write failure.
    bool Flush(std::string& error);
    // Flushes unless Flush did, then renames over the target.
    bool Commit(std::string& error);
    void Abandon();

    const std::string& path() const { return path_; }
    // The first write failure, empty while all went well.
    const std::string& writeError() const { return writeError_; }

  private:
    static bool WriteTo(void* context, const void* data, std::size_t size);
    static bool SeekTo(void* context, std::int64_t offset);
    void CloseAndRemove();

    std::string path_;
    std::string tempPath_;  // empty when writing the target directly
    std::FILE* file_ = nullptr;
    bool flushed_ = false;         // Flush succeeded; the temporary awaits its rename
    bool standardOutput_ = false;  // file_ is stdout: flushed, never closed
    std::string writeError_;
};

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
