#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "loader/built_module.h"
#include "loader/module_loader.h"
#include "loader/program_part.h"
#include "loader/sha256.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

#if !defined(FLYOVER_MODULE_FILE) || !defined(FLYOVER_INSTALLED_MODULE_FOLDER)
#error "the build names the module's file and where an installed flyover finds it"
#endif
// The module by its SONAME (libterrainview.so.MAJOR), the name a newer
// release of the same major version answers to.
constexpr const char* kModuleFileName = FLYOVER_MODULE_FILE;
// From the executable's folder to the library folder of an installed tree
// ("../lib/"), so that an installed tree works wherever it is moved.
constexpr const char* kInstalledModuleFolder = FLYOVER_INSTALLED_MODULE_FOLDER;

// What the trial in the child says through its pipe, one byte a stage: the
// library loaded, then how GetClass went. A child that ends without saying
// (an exit(0) in the module's code, say) has failed, whatever its status.
constexpr char kTrialLoaded = 'l';
constexpr char kTrialNotLoaded = 'e';  // dlopen or dlsym refused it: Open says why
constexpr char kTrialView = 'v';
constexpr char kTrialNull = 'n';
constexpr char kTrialThrew = 't';
constexpr char kTrialUnloaded = 'u';  // and unloaded again, its finalisers run

// How long the trial may take, loading and GetClass together: generous, for
// a module run under a sanitizer or a memory checker, and settable there.
constexpr std::uint64_t kTrialSeconds = 60;
constexpr const char* kTrialSecondsVariable = "FLYOVER_MODULE_TIMEOUT";

// Closes the descriptor when it goes.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    int fd;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(fd); }
};

bool ReadAll(int fd, std::string& bytes) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string SignalName(int signal) {
    const char* name = strsignal(signal);
    return name != nullptr ? std::string(name) : "signal " + std::to_string(signal);
}

template <class T>
T At(const std::string& bytes, std::size_t offset) {
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

std::string MachineName(unsigned machine, unsigned elfClass) {
    const char* bits = elfClass == ELFCLASS64 ? "64-bit" : "32-bit";
    switch (machine) {
        case EM_386:
            return "x86 (32-bit)";
        case EM_X86_64:
            return "x86-64";
        case EM_ARM:
            return "ARM (32-bit)";
        case EM_AARCH64:
            return "ARM (64-bit)";
        case EM_RISCV:
            return std::string("RISC-V (") + bits + ")";
        case EM_PPC64:
            return "POWER (64-bit)";
        case EM_S390:
            return "IBM Z";
        default:
            return "machine type " + std::to_string(machine) + " (" + bits + ")";
    }
}

// The ELF identity of this program itself: class, byte order, machine.
struct ElfIdentity {
    unsigned elfClass = 0;
    unsigned byteOrder = 0;
    unsigned machine = 0;
};

bool IdentityOf(const std::string& bytes, ElfIdentity& identity) {
    if (bytes.size() < EI_NIDENT + 4 || bytes.compare(0, SELFMAG, ELFMAG) != 0) {
        return false;
    }
    identity.elfClass = static_cast<unsigned char>(bytes[EI_CLASS]);
    identity.byteOrder = static_cast<unsigned char>(bytes[EI_DATA]);
    identity.machine = At<std::uint16_t>(bytes, offsetof(Elf32_Ehdr, e_machine));
    return true;
}

ElfIdentity OwnIdentity() {
    ElfIdentity identity;
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char header[sizeof(Elf64_Ehdr)] = {};
        const ssize_t n = read(fd, header, sizeof header);
        close(fd);
        if (n > 0 && !IdentityOf(std::string(header, static_cast<std::size_t>(n)), identity)) {
            identity = {};
        }
    }
    return identity;
}

// The parts of an ELF file that the system's loader maps, which must lie in
// the file: a file cut short would be mapped past its end, and touching that
// memory kills the process (SIGBUS).
template <class Header, class ProgramHeader>
bool SegmentsInFile(const std::string& bytes, std::string& why) {
    if (bytes.size() < sizeof(Header)) {
        why = "the file is cut short: " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    const auto header = At<Header>(bytes, 0);
    const std::uint64_t tableEnd =
        std::uint64_t{header.e_phoff} + std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
    std::uint64_t needed = tableEnd;
    if (header.e_phentsize == sizeof(ProgramHeader) && tableEnd <= bytes.size()) {
        for (unsigned i = 0; i < header.e_phnum; ++i) {
            const auto segment =
                At<ProgramHeader>(bytes, header.e_phoff + std::size_t{i} * sizeof(ProgramHeader));
            if (segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) {
                needed = std::max<std::uint64_t>(
                    needed, std::uint64_t{segment.p_offset} + segment.p_filesz);
            }
        }
    }
    if (needed > bytes.size()) {
        why = "the file is cut short: " + std::to_string(bytes.size()) +
              " bytes, where its contents reach to byte " + std::to_string(needed);
        return false;
    }
    return true;
}

// Whether the system's loader can load this ELF file into this program
// without harm; files that are not ELF are left to the loader to refuse.
bool LoadableHere(const std::string& bytes, std::string& why) {
    ElfIdentity file;
    if (!IdentityOf(bytes, file)) {
        return true;
    }
    const ElfIdentity own = OwnIdentity();
    if (own.machine != 0 && (file.elfClass != own.elfClass || file.byteOrder != own.byteOrder ||
                             file.machine != own.machine)) {
        why = "built for " + MachineName(file.machine, file.elfClass) + "; this flyover runs on " +
              MachineName(own.machine, own.elfClass);
        return false;
    }
    if (file.elfClass == ELFCLASS64) {
        return SegmentsInFile<Elf64_Ehdr, Elf64_Phdr>(bytes, why);
    }
    if (file.elfClass == ELFCLASS32) {
        return SegmentsInFile<Elf32_Ehdr, Elf32_Phdr>(bytes, why);
    }
    why = "an ELF file of unknown class";
    return false;
}

// The folder of the running executable, with a trailing slash; empty when the
// system will not say.
std::string ExecutableFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            const std::size_t slash = path.rfind('/');
            return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::uint64_t TrialSeconds() {
    const char* given = std::getenv(kTrialSecondsVariable);
    std::uint64_t seconds = 0;
    if (given != nullptr && ParseUnsigned(given, 86400, seconds) == Decimal::kOk && seconds > 0) {
        return seconds;
    }
    return kTrialSeconds;
}

// The child's part of the trial: loads the library as Open is about to, asks
// GetClass for a view and deletes it again (so that a memory checker watching
// finds nothing lost), saying how far it got on `report`.
[[noreturn]] void RunTrial(const std::string& openPath, int report) {
#if defined(__linux__)
    // The trial ends with flyover, however flyover ends.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // Whatever the module or a sanitizer would print goes nowhere, and a
    // crash is the child's alone: flyover's handlers (which remove its
    // temporaries) are not the child's.
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            std::signal(signal, SIG_DFL);
        }
    }
    const auto say = [report](char what) {
        while (write(report, &what, 1) < 0 && errno == EINTR) {
        }
    };
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* symbol = handle != nullptr ? dlsym(handle, "GetClass") : nullptr;
    if (symbol == nullptr) {
        say(kTrialNotLoaded);
        _exit(0);
    }
    say(kTrialLoaded);
    GetClassFn getClass = nullptr;
    std::memcpy(&getClass, &symbol, sizeof getClass);
    try {
        tv::ViewObject* view = getClass();
        const bool made = view != nullptr;
        delete view;
        say(made ? kTrialView : kTrialNull);
    } catch (...) {
        say(kTrialThrew);
        _exit(0);
    }
    dlclose(handle);
    say(kTrialUnloaded);
    _exit(0);
}

// What the trial said before it ended or ran out of time; `timedOut` when
// it did not end in time (it is killed then).
std::string TrialReport(int report, pid_t child, bool& timedOut) {
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TrialSeconds());
    timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            kill(child, SIGKILL);
            return said;
        }
        pollfd wait{report, POLLIN, 0};
        const int ready =
            poll(&wait, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) {
            return said;
        }
        if (ready <= 0) {
            continue;
        }
        char byte = 0;
        const ssize_t n = read(report, &byte, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return said;  // the child has ended
        }
        said += byte;
    }
}

// Loads the library and tries GetClass in a child process first, where a
// damaged file that crashes the system's loader, or a GetClass that crashes,
// throws, ends the program or never returns, cannot take flyover with it.
// False with `error` when the module is at fault; true when the trial passed
// or could not be made, or when the loader refused the library (Open then
// says why, as it learns it itself).
bool TrialLoad(const std::string& openPath, const std::string& quoted, std::string& error) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return true;  // no trial; the real load is made all the same
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        RunTrial(openPath, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return true;
    }
    bool timedOut = false;
    const std::string said = TrialReport(pipeEnds[0], child, timedOut);
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return true;
        }
    }
    const bool loaded = !said.empty() && said[0] == kTrialLoaded;
    const char outcome = said.size() >= 2 ? said[1] : '\0';
    if ((!said.empty() && said[0] == kTrialNotLoaded) ||
        (said.size() >= 3 && said[2] == kTrialUnloaded)) {
        return true;
    }
    if (outcome == kTrialThrew) {
        error = quoted + ": GetClass threw an exception; the fault is in the module";
        return false;
    }
    const std::string stage = !loaded           ? "loading it"
                              : outcome == '\0' ? "GetClass"
                                                : "unloading it";
    if (timedOut) {
        error = quoted + ": " + stage + " did not finish within " + std::to_string(TrialSeconds()) +
                " s (" + kTrialSecondsVariable + " sets the limit); the fault is in the module";
    } else if (WIFSIGNALED(status)) {
        error = quoted + ": " + stage + " crashed (" + SignalName(WTERMSIG(status)) +
                "); the fault is in the module";
    } else {
        error = quoted + ": " + stage + " ended the program (exit code " +
                std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                "); the fault is in the module";
    }
    return false;
}

// While it lives, a crash (in the system's loader, or in the library's own
// start-up code or symbol table) ends flyover as a module that cannot be
// loaded: one line, exit code 2.
class CrashMeansNotLoadable {
  public:
    explicit CrashMeansNotLoadable(const std::string& quoted)
        : note_("flyover: " + quoted + ": loading it crashed; the fault is in the module\n") {
        SetCrashNote(note_.c_str(), 2);
    }
    CrashMeansNotLoadable(const CrashMeansNotLoadable&) = delete;
    CrashMeansNotLoadable& operator=(const CrashMeansNotLoadable&) = delete;
    ~CrashMeansNotLoadable() { SetCrashNote(nullptr); }

  private:
    std::string note_;
};

}  // namespace

void ModuleLibrary::Close() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
    handle_ = nullptr;
    getClass_ = nullptr;
}

bool ModuleLibrary::Open(const std::optional<std::string>& path, std::string& error) {
    Close();
    builtModule_ = false;
    probed_ = false;
    if (path) {
        path_ = *path;
    } else {
        const std::string folder = ExecutableFolder();
        if (folder.empty()) {
            path_ = kModuleFileName;
            error = Quoted(path_) + ": cannot find the folder of the running program";
            return false;
        }
        // Beside flyover (the build tree), else where an installed tree keeps
        // it; a missing module is reported by the first name.
        path_ = folder + kModuleFileName;
        const std::string installed = folder + kInstalledModuleFolder + kModuleFileName;
        struct stat beside {};
        struct stat there {};
        if (stat(path_.c_str(), &beside) != 0 && stat(installed.c_str(), &there) == 0) {
            path_ = installed;
        }
    }
    if (path_.empty()) {
        error = "module '': empty file name";
        return false;
    }

    // Opened without waiting, so that a pipe given as the module is refused
    // rather than waited on.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = Quoted(path_) + (errno == ENOENT ? std::string(": no such file")
                                                 : ": " + std::string(std::strerror(errno)));
        return false;
    }
    const Descriptor file{fd};
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = Quoted(path_) + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = Quoted(path_) + ": is a folder, not a library";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = Quoted(path_) + ": not a regular file, so not a library";
        return false;
    }
    std::string bytes;
    if (!ReadAll(fd, bytes)) {
        error = Quoted(path_) + ": cannot read it: " + std::strerror(errno);
        return false;
    }
    std::string why;
    if (!LoadableHere(bytes, why)) {
        error = Quoted(path_) + ": not a loadable library (" + why + ")";
        return false;
    }
    Sha256 digest;
    digest.Update(bytes.data(), bytes.size());
    builtModule_ = kBuiltModuleSha256[0] != '\0' && digest.HexDigest() == kBuiltModuleSha256;

    // The file just read and checked, not whatever the name leads to by now;
    // without /proc, the name. A name without a slash would send dlopen
    // searching the library path; the user meant this file.
    const std::string ownName = "/proc/self/fd/" + std::to_string(fd);
    const std::string openPath = access(ownName.c_str(), R_OK) == 0     ? ownName
                                 : path_.find('/') == std::string::npos ? "./" + path_
                                                                        : path_;
    if (!TrialLoad(openPath, Quoted(path_), error)) {
        builtModule_ = false;
        return false;
    }
    probed_ = true;
    dlerror();
    // The trial passed, but a damaged file can still fault here (where the
    // system's loader maps it decides): that too is a module that cannot be
    // loaded.
    const CrashMeansNotLoadable loading(Quoted(path_));
    handle_ = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        why = reason != nullptr ? reason : "unknown reason";
        // dlerror repeats the file name; keep only what went wrong.
        const std::string prefix = openPath + ": ";
        if (why.compare(0, prefix.size(), prefix) == 0) {
            why.erase(0, prefix.size());
        }
        error = Quoted(path_) + ": not a loadable library (" + ShownName(why) + ")";
        builtModule_ = false;
        return false;
    }

    dlerror();
    void* symbol = dlsym(handle_, "GetClass");
    if (symbol == nullptr) {
        error = Quoted(path_) + ": the library has no GetClass function";
        Close();
        return false;
    }
    static_assert(sizeof getClass_ == sizeof symbol);
    std::memcpy(&getClass_, &symbol, sizeof getClass_);
    return true;
}

// Open has made the whole trial, loading included (TrialLoad).
bool ModuleLibrary::ProbeGetClass(std::string& /*error*/) {
    return true;
}

void* LoadProgramPart(const char* fileName, const char* entry, std::string& error) {
    const std::string folder = ExecutableFolder();
    if (folder.empty()) {
        error = std::string("'") + fileName + "': cannot find the folder of the running program";
        return nullptr;
    }
    // Beside flyover (the build tree), else in flyover's own folder of an
    // installed tree's library folder; a missing part is reported by the
    // first name.
    std::string path = folder + fileName;
    const std::string installed = folder + kInstalledModuleFolder + "flyover/" + fileName;
    struct stat beside {};
    struct stat there {};
    if (stat(path.c_str(), &beside) != 0 && stat(installed.c_str(), &there) == 0) {
        path = installed;
    }
    dlerror();
    // Never closed: the part's code runs until the process ends.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        std::string why = reason != nullptr ? reason : "unknown reason";
        // dlerror repeats the file name; keep only what went wrong.
        if (why.compare(0, path.size() + 2, path + ": ") == 0) {
            why.erase(0, path.size() + 2);
        }
        error = "cannot load '" + path + "': " + why;
        return nullptr;
    }
    void* function = dlsym(handle, entry);
    if (function == nullptr) {
        error = "'" + path + "' has no " + entry;
        dlclose(handle);
    }
    return function;
}

}  // namespace flyover
