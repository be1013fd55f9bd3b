/*
 * Supplies byte fill and copy, one-line messages, argument splitting, number parsing and file
 * access on plain kernel32 calls, with no heap: results go into storage the caller passes in.
 * Errors take two routes. Splitting, parsing and reading report through their return value and
 * leave the message to the caller, while OutputFile ends the process through Fail, which prints
 * through Say first.
 */
#include "freestanding.h"

// The compiler may turn struct copies and clears into calls to these two,
// which a program without a C run-time has to bring along itself.
extern "C" void* memset(void* destination, int value, size_t size) {
    // Volatile keeps the optimizer from recognising the loop as a fill and replacing it with a
    // call to memset, which would recurse forever; memcpy does the same.
    volatile unsigned char* out = static_cast<unsigned char*>(destination);
    for (size_t i = 0; i < size; ++i) {
        out[i] = static_cast<unsigned char>(value);
    }
    return destination;
}

extern "C" void* memcpy(void* destination, const void* source, size_t size) {
    volatile unsigned char* out = static_cast<unsigned char*>(destination);
    const unsigned char* in = static_cast<const unsigned char*>(source);
    for (size_t i = 0; i < size; ++i) {
        out[i] = in[i];
    }
    return destination;
}

namespace host {
namespace {

constexpr uint32_t kStandardError = static_cast<uint32_t>(-12);
constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kNormalFile = 0x80;
// CreateFileA reports failure with this all-ones value, not with null.
void* const kInvalidHandle = reinterpret_cast<void*>(static_cast<uintptr_t>(-1));

void Put(char* line, size_t& used, size_t capacity, const char* text) {
    for (size_t i = 0; text[i] != '\0' && used < capacity; ++i) {
        line[used++] = text[i];
    }
}

}  // namespace

void Say(const char* first, const char* second, const char* third) {
    char line[512];
    size_t used = 0;
    // One byte is held back so that the newline fits even when the text is cut off at 511
    // characters.
    const size_t capacity = sizeof line - 1;
    Put(line, used, capacity, "platform_abi_host: ");
    Put(line, used, capacity, first);
    Put(line, used, capacity, second);
    Put(line, used, capacity, third);
    line[used++] = '\n';
    uint32_t written = 0;
    WriteFile(GetStdHandle(kStandardError), line, static_cast<uint32_t>(used), &written, nullptr);
}

void Fail(const char* first, const char* second, const char* third) {
    Say(first, second, third);
    ExitProcess(1);
}

// Compacts each word over its own text: out falls behind in by one for each quote dropped, so it
// never overwrites unread input. For example, a"b c" d gives the words ab c and d.
int SplitCommandLine(char* line, char** words, int capacity) {
    int count = 0;
    char* in = line;
    while (*in != '\0') {
        while (*in == ' ' || *in == '\t') {
            ++in;
        }
        if (*in == '\0') {
            break;
        }
        char* out = in;
        char* const word = in;
        bool quoted = false;
        while (*in != '\0' && (quoted || (*in != ' ' && *in != '\t'))) {
            if (*in == '"') {
                quoted = !quoted;
                ++in;
            } else {
                *out++ = *in++;
            }
        }
        // Read before the terminator is written: in a word without quotes, out equals in, and the
        // zero would replace the separator and look like the end of the line.
        const bool more = *in != '\0';
        *out = '\0';
        if (more) {
            ++in;
        }
        // One word too many gives capacity + 1, which no line that fits can return.
        if (count == capacity) {
            return capacity + 1;
        }
        words[count++] = word;
    }
    return count;
}

bool ParseUnsigned(const char* text, size_t length, uint32_t largest, uint32_t& value) {
    if (length == 0) {
        return false;
    }
    uint32_t result = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        const uint32_t digit = static_cast<uint32_t>(text[i] - '0');
        // Tests before multiplying, so result cannot overflow. With largest 255, "256" reaches
        // result 25 and digit 6, and 25 > 249 / 10 = 24 rejects it; "255" passes, as 25 is not
        // above 250 / 10.
        if (result > (largest - digit) / 10) {
            return false;
        }
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

bool ReadWholeFile(const char* path, char* buffer, size_t capacity, size_t& size) {
    void* file =
        CreateFileA(path, kGenericRead, kShareRead, nullptr, kOpenExisting, kNormalFile, nullptr);
    if (file == kInvalidHandle) {
        return false;
    }
    size = 0;
    bool ok = true;
    for (;;) {
        uint32_t got = 0;
        const size_t room = capacity - size;
        if (room == 0) {
            // Full: fine only if nothing is left.
            char extra = 0;
            ok = ReadFile(file, &extra, 1, &got, nullptr) != 0 && got == 0;
            break;
        }
        if (ReadFile(file, buffer + size, static_cast<uint32_t>(room), &got, nullptr) == 0) {
            ok = false;
            break;
        }
        // A successful read of zero bytes marks the end of the file; a shorter read than asked for
        // just continues the loop.
        if (got == 0) {
            break;
        }
        size += got;
    }
    CloseHandle(file);
    return ok;
}

// Keeps the pointer, not a copy, so path must outlive the object for Write's message.
OutputFile::OutputFile(const char* path) : path_(path) {
    handle_ = CreateFileA(path, kGenericWrite, 0, nullptr, kCreateAlways, kNormalFile, nullptr);
    if (handle_ == kInvalidHandle) {
        Fail("cannot create ", path);
    }
}

OutputFile::~OutputFile() {
    CloseHandle(handle_);
}

void OutputFile::Write(const void* data, uint32_t size) {
    uint32_t written = 0;
    if (WriteFile(handle_, data, size, &written, nullptr) == 0 || written != size) {
        Fail("cannot write ", path_);
    }
}

}  // namespace host
