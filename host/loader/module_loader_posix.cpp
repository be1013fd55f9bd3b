#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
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

// Reads on until `bytes` holds the file's first `count` bytes or the file
// ends; false with errno when reading fails.
bool ReadUpTo(int fd, std::uint64_t count, std::string& bytes) {
    char buffer[4096];
    while (bytes.size() < count) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, count - bytes.size()));
        const ssize_t n = read(fd, buffer, want);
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
    return true;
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

// Where the program header table of an ELF file ends, read from its header
// (`bytes`, the file's first bytes); 0 when they hold no whole header.
template <class Header, class ProgramHeader>
std::uint64_t ProgramTableEnd(const std::string& bytes) {
    if (bytes.size() < sizeof(Header)) {
        return 0;
    }
    const auto header = At<Header>(bytes, 0);
    return std::uint64_t{header.e_phoff} + std::uint64_t{header.e_phnum} * sizeof(ProgramHeader);
}

// The parts of an ELF file of `fileSize` bytes that the system's loader
// maps, which must lie in the file: a file cut short would be mapped past its
// end, and touching that memory kills the process (SIGBUS). `bytes` are the
// file's first bytes, through its program header table where the file holds
// it.
template <class Header, class ProgramHeader>
bool SegmentsInFile(const std::string& bytes, std::uint64_t fileSize, std::string& why) {
    if (bytes.size() < sizeof(Header)) {
        why = "the file is cut short: " + std::to_string(fileSize) + " bytes";
        return false;
    }
    const auto header = At<Header>(bytes, 0);
    const std::uint64_t tableEnd = ProgramTableEnd<Header, ProgramHeader>(bytes);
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
    if (needed > fileSize) {
        why = "the file is cut short: " + std::to_string(fileSize) +
              " bytes, where its contents reach to byte " + std::to_string(needed);
        return false;
    }
    return true;
}

// The first bytes of a file that LoadableHere needs: an ELF file's header
// and program header table (where the file holds it), or of any other file
// enough to tell that it is none. Not the whole file: the system's loader
// reads the rest.
bool ReadHeaders(int fd, std::uint64_t fileSize, std::string& bytes) {
    if (!ReadUpTo(fd, sizeof(Elf64_Ehdr), bytes)) {
        return false;
    }
    ElfIdentity file;
    if (!IdentityOf(bytes, file)) {
        return true;
    }
    const std::uint64_t tableEnd = file.elfClass == ELFCLASS64
                                       ? ProgramTableEnd<Elf64_Ehdr, Elf64_Phdr>(bytes)
                                       : ProgramTableEnd<Elf32_Ehdr, Elf32_Phdr>(bytes);
    return tableEnd > fileSize || ReadUpTo(fd, tableEnd, bytes);
}

// Whether the system's loader can load this ELF file of `fileSize` bytes,
// whose first bytes ReadHeaders read, into this program without harm; files
// that are not ELF are left to the loader to refuse.
bool LoadableHere(const std::string& bytes, std::uint64_t fileSize, std::string& why) {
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
        return SegmentsInFile<Elf64_Ehdr, Elf64_Phdr>(bytes, fileSize, why);
    }
    if (file.elfClass == ELFCLASS32) {
        return SegmentsInFile<Elf32_Ehdr, Elf32_Phdr>(bytes, fileSize, why);
    }
    why = "an ELF file of unknown class";
    return false;
}

// Whether the notes in `size` bytes at `notes`, each padded to `pad` bytes,
// hold a GNU build-id that is the built module's.
bool NotesNameBuiltModule(const unsigned char* notes, std::uint64_t size, std::uint64_t pad) {
    constexpr std::uint64_t kHeader = 12;  // namesz, descsz, type
    std::uint64_t at = 0;
    while (size - at >= kHeader) {
        std::uint32_t word[3];
        std::memcpy(word, notes + at, sizeof word);
        const std::uint64_t name = (std::uint64_t{word[0]} + pad - 1) / pad * pad;
        const std::uint64_t desc = (std::uint64_t{word[1]} + pad - 1) / pad * pad;
        const std::uint64_t left = size - at - kHeader;
        if (name > left || desc > left - name) {
            return false;
        }
        const unsigned char* nameBytes = notes + at + kHeader;
        if (word[2] == NT_GNU_BUILD_ID && word[0] == 4 && std::memcmp(nameBytes, "GNU", 4) == 0) {
            return IsBuiltModuleId(nameBytes + name, word[1]);
        }
        at += kHeader + name + desc;
    }
    return false;
}

// What the search of the loaded objects looks for, and what it found.
struct BuildIdSearch {
    std::uintptr_t dynamic = 0;  // the library's dynamic section: tells it from the others
    bool builtModule = false;
};

// For dl_iterate_phdr: on the library searched for, reads its build-id note
// where the system's loader mapped it. A note is read only where it lies
// inside a readable segment's bytes from the file, which the loader maps (a
// PT_NOTE header alone could point anywhere).
int ReadBuildId(dl_phdr_info* info, std::size_t /*size*/, void* data) {
    auto& search = *static_cast<BuildIdSearch*>(data);
    const ElfW(Phdr)* const headers = info->dlpi_phdr;
    const auto isSearched = [&](const ElfW(Phdr) & h) {
        return h.p_type == PT_DYNAMIC && info->dlpi_addr + h.p_vaddr == search.dynamic;
    };
    if (std::none_of(headers, headers + info->dlpi_phnum, isSearched)) {
        return 0;
    }
    for (const ElfW(Phdr)* note = headers; note != headers + info->dlpi_phnum; ++note) {
        if (note->p_type != PT_NOTE) {
            continue;
        }
        const auto holdsNote = [note](const ElfW(Phdr) & h) {
            return h.p_type == PT_LOAD && (h.p_flags & PF_R) != 0 && note->p_vaddr >= h.p_vaddr &&
                   note->p_memsz <= h.p_filesz &&
                   note->p_vaddr - h.p_vaddr <= h.p_filesz - note->p_memsz;
        };
        if (!std::any_of(headers, headers + info->dlpi_phnum, holdsNote)) {
            continue;
        }
        // The system's loader gives the library's place as a number.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        const auto* notes = reinterpret_cast<const unsigned char*>(info->dlpi_addr + note->p_vaddr);
        if (NotesNameBuiltModule(notes, note->p_memsz, note->p_align == 8 ? 8 : 4)) {
            search.builtModule = true;
            break;
        }
    }
    return 1;
}

// Whether the library that `handle` holds is the module built with this
// flyover, by the build-id in its loaded image: the bytes that run, with no
// file read again.
bool IsBuiltModule(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_ld == nullptr) {
        return false;
    }
    BuildIdSearch search;
    search.dynamic = reinterpret_cast<std::uintptr_t>(map->l_ld);
    dl_iterate_phdr(ReadBuildId, &search);
    return search.builtModule;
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

// The module's file: `given`, else the one beside flyover (the build tree),
// else where an installed tree keeps it; a missing module is reported by the
// first name. False when the program's folder is unknown.
bool FindModulePath(const std::optional<std::string>& given, std::string& path) {
    if (given) {
        path = *given;
    } else {
        const std::string folder = ExecutableFolder();
        if (folder.empty()) {
            path = kModuleFileName;
            return false;
        }
        path = folder + kModuleFileName;
        const std::string installed = folder + kInstalledModuleFolder + kModuleFileName;
        struct stat beside {};
        struct stat there {};
        if (stat(path.c_str(), &beside) != 0 && stat(installed.c_str(), &there) == 0) {
            path = installed;
        }
    }
    return true;
}

// The headers of the regular file open as `fd`, checked to be loadable here;
// else false, with what is wrong (": not a regular file ...") in `why`.
// The headers of the regular file open as `fd`, checked to be loadable here;
// else false, with what is wrong (": not a regular file ...") in `why`.
bool ReadLibraryFile(int fd, std::string& bytes, std::string& why) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        why = std::string(": ") + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        why = " is a folder, not a file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = ": not a regular file, so not a library";
        return false;
    }
    const auto fileSize = static_cast<std::uint64_t>(info.st_size);
    if (!ReadHeaders(fd, fileSize, bytes)) {
        why = std::string(": cannot read it: ") + std::strerror(errno);
        return false;
    }
    std::string reason;
    if (!LoadableHere(bytes, fileSize, reason)) {
        why = ": not a loadable library (" + reason + ")";
        return false;
    }
    return true;
}

// The name to load the library open as `fd` by: the file just read and
// checked, not whatever the name leads to by now; without /proc, the name. A
// name without a slash would send dlopen searching the library path; the user
// meant this file.
std::string OpenPathOf(const std::string& path, int fd) {
    const std::string ownName = "/proc/self/fd/" + std::to_string(fd);
    return access(ownName.c_str(), R_OK) == 0    ? ownName
           : path.find('/') == std::string::npos ? "./" + path
                                                 : path;
}

// The library at `openPath` (OpenPathOf), loaded; null with what is wrong in
// `why` when the loader refuses it.
void* LoadLibraryFile(const std::string& openPath, std::string& why) {
    dlerror();
    void* handle = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        std::string what = reason != nullptr ? reason : "unknown reason";
        // dlerror repeats the file name; keep only what went wrong.
        const std::string prefix = openPath + ": ";
        if (what.compare(0, prefix.size(), prefix) == 0) {
            what.erase(0, prefix.size());
        }
        why = ": not a loadable library (" + ShownName(what) + ")";
    }
    return handle;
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
    if (!FindModulePath(path, path_)) {
        error = Quoted(path_) + ": cannot find the folder of the running program";
        return false;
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
    std::string bytes;
    std::string why;
    if (!ReadLibraryFile(fd, bytes, why)) {
        error = Quoted(path_) + why;
        return false;
    }
    const std::string openPath = OpenPathOf(path_, fd);
    if (!TrialLoad(openPath, Quoted(path_), error)) {
        return false;
    }
    probed_ = true;
    // The trial passed, but a damaged file can still fault here (where the
    // system's loader maps it decides): that too is a module that cannot be
    // loaded. The guard holds until the identity has been read.
    const CrashMeansNotLoadable loading(Quoted(path_));
    handle_ = LoadLibraryFile(openPath, why);
    if (handle_ == nullptr) {
        error = Quoted(path_) + why;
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
    builtModule_ = IsBuiltModule(handle_);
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
