#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "loader/module_loader.h"
#include "loader/program_part.h"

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

    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) {
        error = Quoted(path_) + (errno == ENOENT ? std::string(": no such file")
                                                 : ": " + std::string(std::strerror(errno)));
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = Quoted(path_) + ": is a folder, not a library";
        return false;
    }

    // A name without a slash would send dlopen searching the library path;
    // the user meant this file.
    const std::string openPath = path_.find('/') == std::string::npos ? "./" + path_ : path_;
    dlerror();
    handle_ = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        std::string why = reason != nullptr ? reason : "unknown reason";
        // dlerror repeats the file name; keep only what went wrong.
        const std::string prefix = openPath + ": ";
        if (why.compare(0, prefix.size(), prefix) == 0) {
            why.erase(0, prefix.size());
        }
        error = Quoted(path_) + ": not a loadable library (" + why + ")";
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
