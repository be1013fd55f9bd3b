/*
 * Finds the default output folder and keeps the first-start marker, both below a base folder that
 * BaseFolder takes from the environment; failures end in a plain default rather than an exception
 * from the file system calls.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "window/output_folder.h"

namespace flyover {
namespace {

// An unset variable reads as an empty one, as a std::string must not be built from null.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// $NAME when set to an absolute path, else $HOME/FALLBACK; "" without either.
std::filesystem::path BaseFolder(const char* name, const char* fallback) {
    const std::string value = Environment(name);
    // A relative value such as "conf" is ignored in favour of the fallback.
    if (!value.empty() && value.front() == '/') {
        return value;
    }
    const std::string home = Environment("HOME");
    if (home.empty()) {
        return {};
    }
    return std::filesystem::path(home) / fallback;
}

}  // namespace

std::string DefaultOutputFolder(UserFolder which) {
    const std::filesystem::path config = BaseFolder("XDG_CONFIG_HOME", ".config");
    if (config.empty()) {
        return "";
    }
    std::ifstream file(config / "user-dirs.dirs", std::ios::binary);
    if (!file) {
        return "";
    }
    std::stringstream text;
    text << file.rdbuf();
    const std::optional<std::string> folder =
        FolderFromUserDirs(text.str(), which, Environment("HOME"));
    // Takes the failure, so that is_directory returns false instead of throwing.
    std::error_code error;
    if (folder && std::filesystem::is_directory(*folder, error)) {
        return *folder;
    }
    return "";
}

bool ClaimFirstStart() {
    const std::filesystem::path state = BaseFolder("XDG_STATE_HOME", ".local/state");
    if (state.empty()) {
        return true;
    }
    const std::filesystem::path marker = state / "flyover" / "started";
    std::error_code error;
    if (std::filesystem::exists(marker, error)) {
        return false;
    }
    // Errors here are passed over: without a marker, the next start counts as the first again.
    std::filesystem::create_directories(marker.parent_path(), error);
    std::ofstream(marker, std::ios::binary) << "flyover has started here before\n";
    return true;
}

}  // namespace flyover
