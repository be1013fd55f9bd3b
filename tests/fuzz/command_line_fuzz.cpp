// Fuzz target: the command line, and the recording it starts. The input is
// argv after the program's name, the arguments separated by NUL bytes.
//
// Every argument after the command that is not a flag or a number is taken
// as a file name and moved into a scratch folder (its last part kept, so that
// two spellings can still meet there): nothing outside that folder is ever
// written. The folder
// holds a flight script and a palette that the arguments may name (s.flight,
// p.gpl), and links named as numbered PNGs of o.png to them (o-000001.png,
// o-000002.png), which the numbered PNGs of an output o.png would write
// through. Recordings are cut to a few frames at a small scale. An input
// whose first argument is "closed-stdout" (taken away before the command) is
// run as by a program started with standard output closed, and its
// arguments "-" are left as they are: standard output.
//
// What must hold: a usage error is one line with no control character in it;
// a recording that fails (or is refused) leaves the folder exactly as it was,
// the inputs unchanged; one that succeeds leaves its outputs and the inputs
// unchanged; no temporary is ever left behind (a name like a temporary's
// that the arguments give to an output is that output); with standard output
// closed, a recording that writes to it fails, and nothing the recording
// opens takes its descriptor.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "cli/command_line.h"
#include "files/file_system.h"
#include "fuzz_check.h"

namespace {

const std::map<std::string, std::string>& Fixtures() {
    static const std::map<std::string, std::string> fixtures = {
        {"s.flight", "# seed 7\n0 0 U\n5000 0 R\nidle\n"},
        {"p.gpl", "GIMP Palette\n1 2 3\n200 100 50\n"},
    };
    return fixtures;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> out;
    DIR* dir = opendir(folder.c_str());
    FUZZ_REQUIRE(dir != nullptr, "cannot list %s", folder.c_str());
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            out[name] = ReadAll(folder + "/" + name);
        }
    }
    closedir(dir);
    return out;
}

// Links in the scratch folder, by name, to the fixture they lead to.
const std::map<std::string, std::string>& Links() {
    static const std::map<std::string, std::string> links = {
        {"o-000001.png", "s.flight"},
        {"o-000002.png", "p.gpl"},
    };
    return links;
}

void MakeLinks(const std::string& folder) {
    for (const auto& [name, target] : Links()) {
        const std::string path = folder + "/" + name;
        std::error_code ignored;
        if (!std::filesystem::is_symlink(path, ignored)) {
            std::remove(path.c_str());
            FUZZ_REQUIRE(symlink(target.c_str(), path.c_str()) == 0, "cannot link %s",
                         path.c_str());
        }
    }
}

char scratchName[] = "/tmp/flyover-cli-fuzz-XXXXXX";

// At exit: the fixtures, then the folder (which a run leaves empty else).
void RemoveScratch() {
    for (const auto& [file, bytes] : Fixtures()) {
        std::remove((std::string(scratchName) + "/" + file).c_str());
    }
    for (const auto& [name, target] : Links()) {
        std::remove((std::string(scratchName) + "/" + name).c_str());
    }
    rmdir(scratchName);
}

// The module beside this program stays loaded for the whole run: each
// recording loads and unloads it, and an unloaded module's coverage counters
// would be gone from under the fuzzer, which still reads them.
void KeepModuleLoaded() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    FUZZ_REQUIRE(n > 0, "cannot find this program");
    std::string path(self, static_cast<std::size_t>(n));
    path.erase(path.rfind('/') + 1);
    path += "libterrainview.so";
    // Never closed.
    FUZZ_REQUIRE(dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE) != nullptr, "cannot load %s",
                 path.c_str());
}

const std::string& Scratch() {
    static const std::string folder = [] {
        KeepModuleLoaded();
        FUZZ_REQUIRE(mkdtemp(scratchName) != nullptr, "mkdtemp failed");
        for (const auto& [file, bytes] : Fixtures()) {
            WriteAll(std::string(scratchName) + "/" + file, bytes);
        }
        MakeLinks(scratchName);
        std::atexit(RemoveScratch);
        return std::string(scratchName);
    }();
    return folder;
}

bool IsNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A file name moved into the scratch folder: its last part, which must not
// lead out of it.
std::string InScratch(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        last = "o";
    }
    std::string path = Scratch();
    path += '/';
    path.append(last.data(), last.size());
    return path;
}

std::string Moved(std::string_view arg) {
    if (arg.substr(0, 2) == "--") {
        const std::size_t equals = arg.find('=');
        if (equals == std::string_view::npos || IsNumber(arg.substr(equals + 1))) {
            return std::string(arg);
        }
        return std::string(arg.substr(0, equals + 1)) + InScratch(arg.substr(equals + 1));
    }
    return IsNumber(arg) ? std::string(arg) : InScratch(arg);
}

bool InsideScratch(const std::optional<std::string>& path) {
    return !path || path->rfind(Scratch() + "/", 0) == 0;
}

// A temporary's name: ".flyover-", ten digits or small letters, ".tmp".
bool IsTemporaryName(std::string_view name) {
    constexpr std::string_view kStart = ".flyover-";
    constexpr std::string_view kEnd = ".tmp";
    if (name.size() != kStart.size() + 10 + kEnd.size() ||
        name.substr(0, kStart.size()) != kStart || name.substr(name.size() - kEnd.size()) != kEnd) {
        return false;
    }
    const std::string_view middle = name.substr(kStart.size(), 10);
    return std::all_of(middle.begin(), middle.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// Whether `name` in the scratch folder is one of the recording's outputs,
// which may be named like a temporary.
bool IsOutput(const flyover::RecordOptions& options, const std::string& name) {
    const std::string path = Scratch() + "/" + name;
    for (const auto* output : {&options.gifPath, &options.pngPath, &options.rawPath,
                               &options.statePath, &options.videoPath}) {
        if (*output && **output == path) {
            return true;
        }
    }
    return false;
}

// Whether one of `paths` names the scratch folder's file `name`, in any
// spelling that ends in it (every name given is moved into the folder).
bool NamedBy(const std::string& name,
             std::initializer_list<const std::optional<std::string>*> paths) {
    for (const auto* path : paths) {
        if (*path && std::filesystem::path(**path).filename() == name) {
            return true;
        }
    }
    return false;
}

// The fuzzer's own signals: its timer (SIGALRM) and the requests to stop.
// A recording puts its handlers on these, and would end the process at once
// on any of them, so they wait while it runs.
sigset_t FuzzerSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGALRM, SIGVTALRM, SIGPROF, SIGUSR1, SIGUSR2, SIGINT, SIGTERM, SIGHUP,
                        SIGQUIT, SIGXCPU}) {
        sigaddset(&set, s);
    }
    return set;
}

// A signal sent to the process goes to any thread that does not block it, so
// blocking them on this thread alone is not enough: libFuzzer's own thread
// (the one that watches memory) would take them, run the recording's handler
// and end the process silently. That thread is started after
// LLVMFuzzerInitialize and before the first input, and inherits the mask
// set here; the fuzzing thread gets its own mask back at the first input.
sigset_t fuzzingThreadMask;
bool maskedAtStart = false;

// Whether every thread but this one blocks all of `set`, from the masks that
// /proc shows ("SigBlk:" in hexadecimal, bit N-1 for signal N).
bool OtherThreadsBlock(const sigset_t& set, std::string& which) {
    DIR* tasks = opendir("/proc/self/task");
    FUZZ_REQUIRE(tasks != nullptr, "cannot list /proc/self/task");
    const std::string self = std::to_string(gettid());
    bool all = true;
    while (const dirent* entry = readdir(tasks)) {
        const std::string id = entry->d_name;
        if (id == "." || id == ".." || id == self) {
            continue;
        }
        std::ifstream status("/proc/self/task/" + id + "/status");
        std::string line;
        unsigned long long blocked = 0;
        while (std::getline(status, line)) {
            if (line.rfind("SigBlk:", 0) == 0) {
                blocked = std::stoull(line.substr(7), nullptr, 16);
            }
        }
        for (int s = 1; s < 64; ++s) {
            if (sigismember(&set, s) == 1 && ((blocked >> (s - 1)) & 1U) == 0) {
                which = "thread " + id + " takes signal " + std::to_string(s);
                all = false;
            }
        }
    }
    closedir(tasks);
    return all;
}

// Checked at every recording, not once: a thread that is just starting shows
// every signal blocked until it takes its creator's mask.
void CheckSignalsReachOnlyThisThread() {
    std::string which;
    FUZZ_REQUIRE(OtherThreadsBlock(FuzzerSignals(), which),
                 "%s: a recording's handler could run there", which.c_str());
}

// Whether the descriptor is open on the null device.
bool OnNullDevice(int descriptor) {
    struct stat info {};
    struct stat null {};
    return fstat(descriptor, &info) == 0 && stat("/dev/null", &null) == 0 &&
           info.st_rdev == null.st_rdev && S_ISCHR(info.st_mode);
}

// The recording runs with this process's signals as they were before, and
// says nothing: its messages would only fill the fuzzer's log. With
// `closedOutput`, standard output is closed as the program starts and the
// program claims it (the null device), as flyover's main does; it is given
// back afterwards.
int RecordQuietly(const flyover::RecordOptions& options, bool closedOutput) {
    struct sigaction saved[NSIG];
    for (int s = 1; s < NSIG; ++s) {
        sigaction(s, nullptr, &saved[s]);
    }
    // The fuzzer's signals wait until its handlers are back (threads that the
    // recording starts inherit this).
    const sigset_t waiting = FuzzerSignals();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &waiting, &before);
    CheckSignalsReachOnlyThisThread();
    std::fflush(stderr);
    const int err = dup(STDERR_FILENO);
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(quiet, STDERR_FILENO);
    close(quiet);
    std::fflush(stdout);
    const int out = dup(STDOUT_FILENO);
    if (closedOutput) {
        close(STDOUT_FILENO);
    }
    flyover::ClaimStandardDescriptors();
    const int code = flyover::RunRecord(options);
    if (closedOutput) {
        FUZZ_REQUIRE(OnNullDevice(STDOUT_FILENO),
                     "a file the recording opened took the closed standard output");
    }
    std::fflush(stdout);
    dup2(out, STDOUT_FILENO);
    close(out);
    flyover::ClaimStandardDescriptors();
    std::fflush(stderr);
    dup2(err, STDERR_FILENO);
    close(err);
    for (int s = 1; s < NSIG; ++s) {
        if (s != SIGKILL && s != SIGSTOP) {
            sigaction(s, &saved[s], nullptr);
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return code;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    const sigset_t held = FuzzerSignals();
    pthread_sigmask(SIG_BLOCK, &held, &fuzzingThreadMask);
    maskedAtStart = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (maskedAtStart) {
        maskedAtStart = false;
        pthread_sigmask(SIG_SETMASK, &fuzzingThreadMask, nullptr);
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    constexpr std::string_view kClosed = "closed-stdout";
    const bool closedOutput = input.size() > kClosed.size() &&
                              input.substr(0, kClosed.size()) == kClosed &&
                              input[kClosed.size()] == '\0';
    if (closedOutput) {
        input.remove_prefix(kClosed.size() + 1);
    }
    std::vector<std::string> args = {"flyover"};
    for (std::size_t start = 0; start <= input.size() && args.size() < 24;) {
        const std::size_t end = std::min(input.find('\0', start), input.size());
        // The first argument is the command, never a name.
        const std::string_view arg = input.substr(start, end - start);
        // With standard output closed (the null device), '-' stays itself.
        args.push_back(args.size() == 1 || (closedOutput && arg == "-") ? std::string(arg)
                                                                        : Moved(arg));
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    const flyover::Command command =
        flyover::ParseCommandLine(static_cast<int>(argv.size()), argv.data());

    if (const auto* usage = std::get_if<flyover::UsageError>(&command)) {
        FUZZ_REQUIRE(!usage->message.empty(), "an empty usage error");
        for (const char c : usage->message) {
            const auto byte = static_cast<unsigned char>(c);
            FUZZ_REQUIRE(byte >= 0x20 && byte != 0x7F, "control byte %d in '%s'", byte,
                         usage->message.c_str());
        }
        return 0;
    }
    const auto* parsed = std::get_if<flyover::RecordOptions>(&command);
    if (parsed == nullptr) {
        return 0;  // the window, bench and demo are not run here
    }
    flyover::RecordOptions options = *parsed;
    for (const auto* path :
         {&options.gifPath, &options.pngPath, &options.rawPath, &options.statePath,
          &options.videoPath, &options.scriptPath, &options.palettePath, &options.modulePath}) {
        if (!InsideScratch(*path) && !(closedOutput && **path == "-")) {
            return 0;  // a number taken as a name: it would land outside
        }
    }
    options.frames = std::min<std::int64_t>(options.frames.value_or(2), 3);
    options.scale = std::min(options.scale, 2);

    const std::map<std::string, std::string> before = Contents(Scratch());
    const int code = RecordQuietly(options, closedOutput);
    if (closedOutput) {
        for (const auto* output :
             {&options.gifPath, &options.pngPath, &options.rawPath, &options.statePath}) {
            FUZZ_REQUIRE(!*output || **output != "-" || code != 0,
                         "a recording to a closed standard output succeeded");
        }
    }
    const std::map<std::string, std::string> after = Contents(Scratch());
    for (const auto& [name, bytes] : after) {
        FUZZ_REQUIRE(!IsTemporaryName(name) || IsOutput(options, name),
                     "temporary %s left (exit %d)", name.c_str(), code);
    }
    const bool numbered = options.pngEvery || options.pngFrames;
    for (const auto& [name, bytes] : Fixtures()) {
        // A fixture that no input flag names is an ordinary file, which a
        // successful recording may replace when an output names it, or when
        // numbered PNGs write through a link to it.
        bool linked = false;
        for (const auto& [link, target] : Links()) {
            linked =
                linked ||
                (target == name &&
                 (numbered || NamedBy(link, {&options.gifPath, &options.pngPath, &options.rawPath,
                                             &options.statePath, &options.videoPath})));
        }
        if (code == 0 &&
            (linked || NamedBy(name, {&options.gifPath, &options.pngPath, &options.rawPath,
                                      &options.statePath, &options.videoPath})) &&
            !NamedBy(name, {&options.scriptPath, &options.palettePath, &options.modulePath})) {
            continue;
        }
        const auto it = after.find(name);
        FUZZ_REQUIRE(it != after.end() && it->second == bytes, "input %s changed (exit %d)",
                     name.c_str(), code);
    }
    if (code != 0) {
        FUZZ_REQUIRE(after == before, "a failed recording (exit %d) changed the folder", code);
    }
    for (const auto& [name, bytes] : after) {
        if (Fixtures().count(name) == 0 && Links().count(name) == 0) {
            std::remove((Scratch() + "/" + name).c_str());
        }
    }
    MakeLinks(Scratch());
    // A fixture that an output replaced is put back for the next input.
    for (const auto& [name, bytes] : Fixtures()) {
        const auto it = after.find(name);
        if (it == after.end() || it->second != bytes) {
            WriteAll(Scratch() + "/" + name, bytes);
        }
    }
    return 0;
}
