// Module loader: finds the terrain module, loads it and asks it for views.
//
// The module is a shared library whose one export is GetClass
// (terrainview/get_class.h). Open loads it by path, by default the file beside the
// running executable (libterrainview.so.MAJOR on POSIX, terrainview.dll on
// Windows) or, on POSIX, failing that the one in the library folder of the
// tree flyover is installed in (../lib/ from its own folder), and resolves GetClass; NewView calls
// GetClass. Each returns false / null on failure with `error` set to one line that names the file
// and what went wrong: missing, not a library, no GetClass, or GetClass gave no object.
//
// Views come from the library's code, so every view must be deleted before
// the ModuleLibrary that made it is destroyed (which unloads the library).
// All library loading of the host lives in module_loader_posix.cpp and
// module_loader_windows.cpp; module_loader.cpp has what the two share.
#pragma once

#include <optional>
#include <string>

#include "terrainview/get_class.h"
#include "terrainview/view_object.h"

namespace flyover {

class ModuleLibrary {
  public:
    ModuleLibrary() = default;
    ModuleLibrary(const ModuleLibrary&) = delete;
    ModuleLibrary& operator=(const ModuleLibrary&) = delete;
    ~ModuleLibrary();

    // path: the library to load; nullopt for the one beside the executable
    // (or the installed one).
    bool Open(const std::optional<std::string>& path, std::string& error);

    // A new view object from GetClass, owned by the caller; null when
    // GetClass returns null or no library is open.
    tv::ViewObject* NewView(std::string& error);

    // The file that Open loaded or tried to load, as given or as found.
    const std::string& path() const { return path_; }

  private:
    void Close();
    // "module 'PATH'", how every error line starts.
    static std::string Quoted(const std::string& path);

    void* handle_ = nullptr;
    GetClassFn getClass_ = nullptr;
    std::string path_;
};

}  // namespace flyover
