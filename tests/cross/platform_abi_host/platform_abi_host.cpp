// platform_abi_host: a host of terrainview.dll in the platform's own C++ ABI.
//
//   platform_abi_host.exe DLL SCRIPT FRAMES SEED OUT
//
// Built by clang for i686-pc-windows-msvc without any run-time library, from
// nothing of the module's: ViewObject is declared below as the boundary lists
// it, and the compiler lays out and calls its table by its own rules. Loads
// DLL, checks the base members of a fresh view (stamp at 4, parameter read
// back at 16 after SetParameter, ready at 20 and frame at 8 after Start, the
// type-information word before the table), then flies SCRIPT, a flight script
// as flyover reads it, for FRAMES frames with the clock hook answering SEED:
// Render, write the frame to OUT, SetParameter and Notify, then Step or
// StepIdle with the line's keys held, exactly as "flyover record" does, so
// OUT must equal flyover's --raw output byte for byte. Finally deletes the
// view (slot 0, flags 1), and destroys two more without freeing them (flags
// 0), once through the compiler's own destructor call and once through slot
// 0 by hand, which must return the object's address. Exit status 0; 1 with one line
// on stderr for a bad argument, an unreadable script or a failed check.
#include <stddef.h>
#include <stdint.h>

#include "freestanding.h"

class ViewObject {
  public:
    virtual ~ViewObject() {}
    virtual void SetParameter(int32_t value) { parameter = value; }
    virtual void Render() = 0;
    virtual void Step(int32_t turnInput, int32_t speedInput) = 0;
    virtual void StepIdle() = 0;
    virtual void Start(uint8_t* frameAddress) { frame = frameAddress; }
    virtual void Notify() {}

    uint32_t stamp;
    uint8_t* frame;
    uint32_t extra;
    int32_t parameter;
    uint8_t ready;
};

namespace {

constexpr unsigned kLeft = 1;
constexpr unsigned kRight = 2;
constexpr unsigned kUp = 4;
constexpr unsigned kDown = 8;

uint32_t hookSeed = 0;
unsigned hookKeys = 0;

}  // namespace

extern "C" __declspec(dllexport) uint32_t TerrainViewHostTime() {
    return hookSeed;
}

extern "C" __declspec(dllexport) int TerrainViewHostKeyHeld(int virtualKey) {
    switch (virtualKey) {
        case 0x25:
            return (hookKeys & kLeft) != 0;
        case 0x27:
            return (hookKeys & kRight) != 0;
        case 0x26:
            return (hookKeys & kUp) != 0;
        case 0x28:
            return (hookKeys & kDown) != 0;
        default:
            return 0;
    }
}

namespace {

using GetClassFn = ViewObject* (*)();
// Slot 0 called by hand: the destructor's deleting form.
using DestroyFn = void*(__thiscall*)(ViewObject* self, uint32_t flags);

constexpr uint32_t kFrameBytes = 64000;
constexpr uint32_t kStamp = 0x0F0F0F0Fu;

uint8_t frameBuffer[kFrameBytes];
char script[1 << 20];

struct Step {
    bool idle;
    int32_t turn;
    int32_t speed;
    unsigned keys;
};
Step steps[1 << 16];

// The word at `offset` bytes into the object, read as raw memory, the way a
// host that knows only the boundary's offsets sees it.
uint32_t WordAt(const void* object, size_t offset) {
    const unsigned char* bytes = static_cast<const unsigned char*>(object) + offset;
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

const void* const* TableOf(const ViewObject* view) {
    const void* const* table = nullptr;
    memcpy(&table, static_cast<const void*>(view), sizeof table);  // the table pointer itself
    return table;
}

void Check(bool ok, const char* what) {
    if (!ok) {
        host::Fail("check failed: ", what);
    }
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// A signed 32-bit decimal.
bool ParseSigned(const char* text, size_t length, int32_t& value) {
    const bool negative = length > 0 && text[0] == '-';
    const size_t sign = (length > 0 && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    uint32_t magnitude = 0;
    if (!host::ParseUnsigned(text + sign, length - sign, negative ? 0x80000000u : 0x7FFFFFFFu,
                             magnitude)) {
        return false;
    }
    value = static_cast<int32_t>(negative ? 0u - magnitude : magnitude);
    return true;
}

bool ParseKeys(const char* text, size_t length, unsigned& keys) {
    keys = 0;
    if (length == 1 && text[0] == '-') {
        return true;
    }
    for (size_t i = 0; i < length; ++i) {
        unsigned key = 0;
        switch (text[i]) {
            case 'L':
                key = kLeft;
                break;
            case 'R':
                key = kRight;
                break;
            case 'U':
                key = kUp;
                break;
            case 'D':
                key = kDown;
                break;
            default:
                return false;
        }
        if ((keys & key) != 0) {
            return false;
        }
        keys |= key;
    }
    return length > 0;
}

// The steps of a flight script: "TURN SPEED [KEYS]" or "idle" per line,
// blank lines and '#' comments skipped.
uint32_t ParseScript(const char* path, size_t size) {
    uint32_t count = 0;
    size_t at = 0;
    uint32_t lineNumber = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && script[end] != '\n') {
            ++end;
        }
        ++lineNumber;
        const char* words[4] = {};
        size_t lengths[4] = {};
        int n = 0;
        size_t i = at;
        while (i < end) {
            while (i < end && IsBlank(script[i])) {
                ++i;
            }
            if (i == end) {
                break;
            }
            if (n == 0 && script[i] == '#') {
                break;
            }
            const size_t start = i;
            while (i < end && !IsBlank(script[i])) {
                ++i;
            }
            if (n == 4) {
                host::Fail(path, ": a line with more than three words");
            }
            words[n] = script + start;
            lengths[n] = i - start;
            ++n;
        }
        at = end + 1;
        if (n == 0) {
            continue;
        }
        if (count == sizeof steps / sizeof steps[0]) {
            host::Fail(path, ": too many steps");
        }
        Step& step = steps[count++];
        if (n == 1 && lengths[0] == 4 && words[0][0] == 'i' && words[0][1] == 'd' &&
            words[0][2] == 'l' && words[0][3] == 'e') {
            step = {true, 0, 0, 0};
            continue;
        }
        step.idle = false;
        step.keys = 0;
        if (n < 2 || n > 3 || !ParseSigned(words[0], lengths[0], step.turn) ||
            !ParseSigned(words[1], lengths[1], step.speed) ||
            (n == 3 && !ParseKeys(words[2], lengths[2], step.keys))) {
            host::Fail(path, ": a line that is not TURN SPEED [KEYS] or idle");
        }
    }
    return count;
}

// A fresh view as the boundary describes it.
void CheckFresh(ViewObject* view) {
    Check(WordAt(view, 4) == kStamp && view->stamp == kStamp, "stamp 0x0F0F0F0F at offset 4");
    Check(WordAt(view, 8) == 0 && WordAt(view, 12) == 0 && WordAt(view, 16) == 0,
          "frame, extra and parameter 0 after construction");
    Check(static_cast<const unsigned char*>(static_cast<const void*>(view))[20] == 0,
          "ready 0 after construction");
    Check(TableOf(view)[-1] == nullptr, "the type-information word before the table is 0");
}

// Slot 0 by hand with flags 0: destroys, frees nothing, returns the object.
void DestroyKeepingStorage(ViewObject* view) {
    DestroyFn destroy = nullptr;
    memcpy(&destroy, &TableOf(view)[0], sizeof destroy);
    Check(destroy(view, 0) == view, "slot 0 returns the object's address");
}

int Run(char* arguments) {
    char* words[8];
    const int count = host::SplitCommandLine(arguments, words, 8);
    if (count != 6) {
        host::Fail("usage: platform_abi_host.exe DLL SCRIPT FRAMES SEED OUT");
    }
    uint32_t frames = 0;
    uint32_t seed = 0;
    size_t frameLength = 0;
    while (words[3][frameLength] != '\0') {
        ++frameLength;
    }
    size_t seedLength = 0;
    while (words[4][seedLength] != '\0') {
        ++seedLength;
    }
    if (!host::ParseUnsigned(words[3], frameLength, 1000000, frames) ||
        !host::ParseUnsigned(words[4], seedLength, 0xFFFFFFFFu, seed)) {
        host::Fail("FRAMES and SEED must be whole numbers: ", words[3], words[4]);
    }
    size_t scriptSize = 0;
    if (!host::ReadWholeFile(words[2], script, sizeof script, scriptSize)) {
        host::Fail("cannot read the script ", words[2]);
    }
    const uint32_t stepCount = ParseScript(words[2], scriptSize);

    void* module = LoadLibraryA(words[1]);
    if (module == nullptr) {
        host::Fail("cannot load ", words[1]);
    }
    void* symbol = GetProcAddress(module, "GetClass");
    if (symbol == nullptr) {
        host::Fail(words[1], " has no GetClass");
    }
    GetClassFn getClass = nullptr;
    memcpy(&getClass, &symbol, sizeof getClass);

    hookSeed = seed;
    hookKeys = 0;
    ViewObject* view = getClass();
    Check(view != nullptr, "GetClass gives a view");
    CheckFresh(view);
    view->SetParameter(123456);
    Check(WordAt(view, 16) == 123456u && view->parameter == 123456,
          "SetParameter's value at offset 16");
    view->Start(frameBuffer);
    Check(view->ready == 1 && static_cast<const unsigned char*>(static_cast<void*>(view))[20] == 1,
          "ready 1 at offset 20 after Start");
    Check(view->frame == nullptr && WordAt(view, 8) == 0, "frame still 0 after Start");

    {
        host::OutputFile out(words[5]);
        for (uint32_t f = 0; f < frames; ++f) {
            view->Render();
            out.Write(frameBuffer, kFrameBytes);
            // Neither changes what the view draws.
            view->SetParameter(-static_cast<int32_t>(f));
            view->Notify();
            Check(WordAt(view, 16) == 0u - f, "SetParameter's value at offset 16");
            const Step step = f < stepCount ? steps[f] : Step{true, 0, 0, 0};
            if (step.idle) {
                view->StepIdle();
            } else {
                hookKeys = step.keys;
                view->Step(step.turn, step.speed);
                hookKeys = 0;
            }
        }
    }
    delete view;  // slot 0, flags 1: the module frees what it allocated

    // Destroyed without being freed (flags 0): the storage stays, and this
    // host has no way to free it (only the module's allocator may), so it is
    // left to the end of the process. What was destroyed is not looked at
    // again; the module's own tests count what flags 0 and 1 release.
    ViewObject* kept = getClass();
    Check(kept != nullptr, "GetClass gives a second view");
    kept->~ViewObject();
    ViewObject* byHand = getClass();
    Check(byHand != nullptr, "GetClass gives a third view");
    DestroyKeepingStorage(byHand);
    FreeLibrary(module);
    return 0;
}

}  // namespace

#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ViewObject, stamp) == 4);
static_assert(offsetof(ViewObject, frame) == 8);
static_assert(offsetof(ViewObject, extra) == 12);
static_assert(offsetof(ViewObject, parameter) == 16);
static_assert(offsetof(ViewObject, ready) == 20);
#pragma clang diagnostic pop

// The process starts here (the linker's /entry), with no run-time to set up.
extern "C" void HostEntry() {
    ExitProcess(static_cast<uint32_t>(Run(GetCommandLineA())));
}
