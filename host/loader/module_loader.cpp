// What the two loaders share; all that touches the system is in
// module_loader_posix.cpp and module_loader_windows.cpp.
#include "loader/module_loader.h"

#include <cstring>

#include "loader/built_module.h"
#include "text/text_scanner.h"

namespace flyover {

bool IsBuiltModuleId(const unsigned char* id, std::size_t size) {
    return size != 0 && size == kBuiltModuleIdSize && std::memcmp(id, kBuiltModuleId, size) == 0;
}

std::string ModuleLibrary::Quoted(const std::string& path) {
    return "module " + QuotedName(path);
}

ModuleLibrary::~ModuleLibrary() {
    Close();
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
    }
    return view;
}

}  // namespace flyover
