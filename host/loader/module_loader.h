// Module loader: finds the terrain module, loads it and asks it for views.
//
// The module is a shared library whose one export is GetClass
// (terrainview/get_class.h). Open loads it by path, by default the file beside the
// running executable (libterrainview.so.MAJOR on POSIX, terrainview.dll on
// Windows) or, on POSIX, failing that the one in the library folder of the
// tree flyover is installed in (../lib/ from its own folder), and resolves
// GetClass; NewView calls GetClass. Each returns false / null on failure with
// `error` set to one line that names the file (escaped) and what went wrong:
// missing, not a regular file, not a library (on POSIX also: an ELF file cut
// short, which would crash the loader, or one built for another machine), no
// GetClass, GetClass gave no object, or GetClass crashed, threw, ended the
// program or did not return: on POSIX, Open first loads the library and
// tries GetClass in a child process, within a time limit (60 s, or
// FLYOVER_MODULE_TIMEOUT seconds), the child ended with flyover, so that a
// damaged file or a module that misbehaves there is reported as the module's
// fault rather than taking flyover down; a crash in the loading itself is
// reported so too. On Windows that trial is not made: a GetClass that
// crashes ends flyover, one that throws a C++ exception is reported. While a
// library's views exist, a module that ends the program (exit in Render)
// is reported and the exit code is 2.
//
// builtModule() says whether the library is the terrain module built together
// with this flyover, known by the build identity its linker wrote
// (loader/built_module.h), which stripping keeps: only then may the host read
// the view's members past ViewObject's through the published layout
// (terrainview/view_state.h), which another module's object need not have.
// The identity is read from the library's image as loaded, not from its file,
// so what is checked is what runs. It keeps flyover from misreading another
// module's objects; it is no defence against a hostile library, which could
// carry a copy of the identity but, once loaded, could do anything anyway.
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

    bool builtModule() const { return builtModule_; }

  private:
    void Close();
    // GetClass tried where a crash cannot hurt; false with `error` when it
    // crashed or threw.
    bool ProbeGetClass(std::string& error);
    // "module 'PATH'", how every error line starts.
    static std::string Quoted(const std::string& path);

    void* handle_ = nullptr;
    GetClassFn getClass_ = nullptr;
    std::string path_;
    bool builtModule_ = false;
    bool probed_ = false;
};

}  // namespace flyover
