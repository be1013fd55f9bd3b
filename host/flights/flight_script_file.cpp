// The flight-script reader's files and streams, apart from the rest of the
// reader (flights/flight_script.cpp), which needs no file system.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "flights/flight_script.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

// A stream read front to back, closed at the end when `owned`.
class StreamSource final : public ScriptSource {
  public:
    StreamSource(std::FILE* stream, bool owned) : stream_(stream), owned_(owned) {}
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    ~StreamSource() override {
        if (owned_) {
            std::fclose(stream_);
        }
    }

    bool Read(char* into, std::size_t room, std::size_t& got, bool& atEnd,
              std::string& what) override {
        got = std::fread(into, 1, room, stream_);
        if (got < room) {
            if (std::ferror(stream_)) {
                what = std::string("cannot read: ") + std::strerror(errno);
                return false;
            }
            atEnd = true;
        }
        return true;
    }

  private:
    std::FILE* stream_;
    bool owned_;
};

}  // namespace

bool FlightScriptReader::Open(const std::string& path, std::string& error) {
    if (path == kStandardInput) {
        OpenStream(stdin, "standard input");
        return true;
    }
    // A folder opens, on POSIX, and fails only when read.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
        error = FolderNotFile("script", path);
        Reset(path, nullptr);
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "script " + QuotedName(path) + ": " + std::strerror(errno);
        Reset(path, nullptr);
        return false;
    }
    Reset(path, std::make_unique<StreamSource>(file, true));
    return true;
}

void FlightScriptReader::OpenStream(std::FILE* stream, std::string name) {
    Reset(std::move(name), std::make_unique<StreamSource>(stream, false));
}

}  // namespace flyover
