// What the two loaders share; all that touches the system is in
// module_loader_posix.cpp and module_loader_windows.cpp.
#include "loader/module_loader.h"

namespace flyover {

std::string ModuleLibrary::Quoted(const std::string& path) {
    return "module '" + path + "'";
}

ModuleLibrary::~ModuleLibrary() {
    Close();
}

tv::ViewObject* ModuleLibrary::NewView(std::string& error) {
    if (getClass_ == nullptr) {
        error = Quoted(path_) + ": not loaded";
        return nullptr;
    }
    tv::ViewObject* view = getClass_();
    if (view == nullptr) {
        error = Quoted(path_) + ": GetClass returned no view object (out of memory?)";
    }
    return view;
}

}  // namespace flyover
