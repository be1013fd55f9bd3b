#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include <filesystem>
#include <system_error>

#include "window/output_folder.h"

namespace flyover {
namespace {

// UTF-16 to UTF-8, as the rest of the host names files.
std::string Narrow(const wchar_t* wide) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return "";
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(length - 1));
    return text;
}

}  // namespace

std::string DefaultOutputFolder(UserFolder which) {
    PWSTR path = nullptr;
    const HRESULT found = SHGetKnownFolderPath(
        which == UserFolder::kVideos ? FOLDERID_Videos : FOLDERID_Pictures, 0, nullptr, &path);
    std::string folder = SUCCEEDED(found) && path != nullptr ? Narrow(path) : "";
    CoTaskMemFree(path);
    std::error_code error;
    return !folder.empty() && std::filesystem::is_directory(folder, error) ? folder : "";
}

// The Windows window shows no first-start hint.
bool ClaimFirstStart() {
    return false;
}

}  // namespace flyover
