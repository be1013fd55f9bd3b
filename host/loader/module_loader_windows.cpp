#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "loader/built_module.h"
#include "loader/module_loader.h"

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

// Whether `size` bytes at `rva` lie inside the image's headers or the file's
// bytes of one of its readable sections, which the system's loader maps: a
// debug directory could point anywhere.
bool InImage(const IMAGE_NT_HEADERS* nt, DWORD rva, DWORD size) {
    const auto fits = [rva, size](DWORD start, DWORD length) {
        return rva >= start && size <= length && rva - start <= length - size;
    };
    if (fits(0, nt->OptionalHeader.SizeOfHeaders)) {
        return true;
    }
    IMAGE_SECTION_HEADER section{};
    const unsigned char* table = reinterpret_cast<const unsigned char*>(&nt->OptionalHeader) +
                                 nt->FileHeader.SizeOfOptionalHeader;
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
        std::memcpy(&section, table + std::size_t{i} * sizeof section, sizeof section);
        if ((section.Characteristics & IMAGE_SCN_MEM_READ) != 0 &&
            fits(section.VirtualAddress,
                 std::min(section.Misc.VirtualSize, section.SizeOfRawData))) {
            return true;
        }
    }
    return false;
}

// Whether the loaded DLL is the module built with this flyover, by the
// CodeView record of its debug directory (written by the linker's
// --build-id): read from the image the system mapped, the bytes that run,
// with no file read again.
bool IsBuiltModule(HMODULE module) {
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    IMAGE_DOS_HEADER dos{};
    std::memcpy(&dos, base, sizeof dos);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos.e_lfanew);
    const IMAGE_OPTIONAL_HEADER& optional = nt->OptionalHeader;
    if (optional.NumberOfRvaAndSizes <= IMAGE_DIRECTORY_ENTRY_DEBUG) {
        return false;
    }
    const IMAGE_DATA_DIRECTORY debug = optional.DataDirectory[IMAGE_DIRECTORY_ENTRY_DEBUG];
    if (!InImage(nt, debug.VirtualAddress, debug.Size)) {
        return false;
    }
    // "RSDS", then the signature (16 bytes) and age (4) that make the identity.
    constexpr DWORD kRecordHead = 4;
    constexpr DWORD kIdentity = 20;
    for (DWORD at = 0; debug.Size - at >= sizeof(IMAGE_DEBUG_DIRECTORY);
         at += sizeof(IMAGE_DEBUG_DIRECTORY)) {
        IMAGE_DEBUG_DIRECTORY entry{};
        std::memcpy(&entry, base + debug.VirtualAddress + at, sizeof entry);
        if (entry.Type == IMAGE_DEBUG_TYPE_CODEVIEW && entry.AddressOfRawData != 0 &&
            entry.SizeOfData >= kRecordHead + kIdentity &&
            InImage(nt, entry.AddressOfRawData, kRecordHead + kIdentity)) {
            const unsigned char* record = base + entry.AddressOfRawData;
            return std::memcmp(record, "RSDS", kRecordHead) == 0 &&
                   IsBuiltModuleId(record + kRecordHead, kIdentity);
        }
    }
    return false;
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
        error = Quoted(path_) + " is a folder, not a file";
        return false;
    }

    if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        error = Quoted(path_) + ": not a regular file, so not a library";
        return false;
    }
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
    builtModule_ = IsBuiltModule(module);
    return true;
}

}  // namespace flyover
