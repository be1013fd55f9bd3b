#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "loader/built_module.h"
#include "loader/module_loader.h"
#include "loader/sha256.h"

namespace flyover {
namespace {

constexpr const wchar_t* kModuleFileName = L"terrainview.dll";

// Paths come in from the command line in the ANSI code page, like argv.
std::wstring Widen(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int n =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    }
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), narrow.data(), n,
                            nullptr, nullptr);
    }
    return narrow;
}

// The folder of the running executable, with a trailing backslash; empty
// when the system will not say.
std::wstring ExecutableFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return {};
        }
        if (n < buffer.size()) {
            std::wstring path(buffer.data(), n);
            const std::size_t slash = path.find_last_of(L"\\/");
            return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

void ModuleLibrary::Close() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
    handle_ = nullptr;
    getClass_ = nullptr;
}

namespace {

// The digest of the file's bytes; empty when it cannot be read.
std::string DigestOf(const std::wstring& path) {
    std::FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) {
        return {};
    }
    Sha256 digest;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        digest.Update(buffer, n);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return failed ? std::string() : digest.HexDigest();
}

}  // namespace

// No trial run here (see module_loader.h): a GetClass that crashes ends
// flyover, one that throws is caught by NewView.
bool ModuleLibrary::ProbeGetClass(std::string& /*error*/) {
    return true;
}

bool ModuleLibrary::Open(const std::optional<std::string>& path, std::string& error) {
    Close();
    builtModule_ = false;
    probed_ = false;
    std::wstring widePath;
    if (path) {
        path_ = *path;
        widePath = Widen(path_);
    } else {
        const std::wstring folder = ExecutableFolder();
        if (folder.empty()) {
            path_ = Narrow(kModuleFileName);
            error = Quoted(path_) + ": cannot find the folder of the running program";
            return false;
        }
        widePath = folder + kModuleFileName;
        path_ = Narrow(widePath);
    }
    if (widePath.empty()) {
        error = "module '': empty file name";
        return false;
    }

    const DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error = Quoted(path_) + (missing ? std::string(": no such file")
                                         : ": cannot read it (error " + std::to_string(code) + ")");
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = Quoted(path_) + ": is a folder, not a library";
        return false;
    }

    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        error = Quoted(path_) + ": not a regular file, so not a library";
        return false;
    }
    // Read before it is loaded; a file changed in between is the user's own
    // doing, as on any system.
    const std::string digest = DigestOf(widePath);
    builtModule_ = kBuiltModuleSha256[0] != '\0' && digest == kBuiltModuleSha256;

    // No system dialog box for a bad file: the error line says it all.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE module = LoadLibraryExW(widePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (module == nullptr) {
        const std::string why = code == ERROR_BAD_EXE_FORMAT
                                    ? std::string("not a library for this system")
                                    : "error " + std::to_string(code);
        error = Quoted(path_) + ": not a loadable library (" + why + ")";
        return false;
    }
    handle_ = module;

    const FARPROC symbol = GetProcAddress(module, "GetClass");
    if (symbol == nullptr) {
        error = Quoted(path_) + ": the library has no GetClass function";
        Close();
        return false;
    }
    getClass_ = reinterpret_cast<GetClassFn>(reinterpret_cast<void*>(symbol));
    return true;
}

}  // namespace flyover
