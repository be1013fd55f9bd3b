// What the two loaders share; all that touches the system is in
// module_loader_posix.cpp and module_loader_windows.cpp.
#include "loader/module_loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "files/atomic_file.h"
#include "loader/built_module.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

// The library whose views exist now. A module that ends the program from its
// own code (exit in Render, say) would pass for a run that went well, exit
// code and all: the program ends with the module's fault instead.
const ModuleLibrary* libraryInUse = nullptr;
// What a crash says while its views exist.
std::string crashNote;

void EndedWhileInUse() {
    if (libraryInUse == nullptr) {
        return;
    }
    RemoveTemporaryFiles();
    std::fprintf(stderr,
                 "flyover: module %s: it ended the program while flyover ran it; the fault is in "
                 "the module\n",
                 QuotedName(libraryInUse->path()).c_str());
    std::fflush(stderr);
    std::_Exit(2);
}

void WatchForExit(const ModuleLibrary* library) {
    static const bool registered = std::atexit(EndedWhileInUse) == 0;
    if (registered) {
        libraryInUse = library;
    }
    SetCrashNote(nullptr);
    crashNote = "flyover: crashed while running module " + QuotedName(library->path()) +
                "; the fault is most likely the module's\n";
    SetCrashNote(crashNote.c_str());
}

}  // namespace

bool IsBuiltModuleId(const unsigned char* id, std::size_t size) {
    return size != 0 && size == kBuiltModuleIdSize && std::memcmp(id, kBuiltModuleId, size) == 0;
}

std::string ModuleLibrary::Quoted(const std::string& path) {
    return "module " + QuotedName(path);
}

ModuleLibrary::~ModuleLibrary() {
    // Unloading runs the module's code too.
    Close();
    if (libraryInUse == this) {
        libraryInUse = nullptr;
        SetCrashNote(nullptr);
    }
}

tv::ViewObject* ModuleLibrary::NewView(std::string& error) {
    if (getClass_ == nullptr) {
        error = Quoted(path_) + ": not loaded";
        return nullptr;
    }
    if (!probed_) {
        if (!ProbeGetClass(error)) {
            return nullptr;
        }
        probed_ = true;
    }
    tv::ViewObject* view = nullptr;
    try {
        view = getClass_();
    } catch (...) {
        error = Quoted(path_) + ": GetClass threw an exception; the fault is in the module";
        return nullptr;
    }
    if (view == nullptr) {
        error = Quoted(path_) + ": GetClass returned no view object (out of memory?)";
    } else {
        WatchForExit(this);
    }
    return view;
}

}  // namespace flyover
