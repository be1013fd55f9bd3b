/*
 * Works out paths from environment variables and the filesystem: a folder to save in, and a marker
 * that tells a first start from later ones. Both public lookups begin with BaseFolder.
 * DefaultOutputFolder passes the user-dirs text through PicturesFolderFromUserDirs and accepts the
 * result only if it is a directory. Failures are not reported: they end in "" for the folder and
 * true for the first start.
 */
#include "window/output_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "text/text_scanner.h"

namespace flyover {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// $NAME when set to an absolute path, else $HOME/FALLBACK; "" without either.
std::filesystem::path BaseFolder(const char* name, const char* fallback) {
    const std::string value = Environment(name);
    // A relative value is treated as if the variable were unset, so the HOME fallback applies.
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

std::optional<std::string> PicturesFolderFromUserDirs(std::string_view text,
                                                      std::string_view home) {
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
    std::optional<std::string> found;
    Lines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        line = Trimmed(line);
        // The size test rejects a line whose only quote is the opening one; without it the length
        // taken below would wrap around.
        if (line.substr(0, kKey.size()) != kKey || line.size() < kKey.size() + 1 ||
            line.back() != '"') {
            continue;
        }
        const std::string_view value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        // "$HOME/Pics" with home "/home/u" becomes "/home/u/Pics", while "$HOMEX/Pics" is passed
        // over. A later valid line replaces an earlier one.
        if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
            if (home.empty()) {
                continue;
            }
            found = std::string(home) + std::string(value.substr(5));
        } else if (!value.empty() && value.front() == '/') {
            found = std::string(value);
        }
    }
    return found;
}

std::string DefaultOutputFolder() {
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
    const std::optional<std::string> pictures =
        PicturesFolderFromUserDirs(text.str(), Environment("HOME"));
    std::error_code error;
    if (pictures && std::filesystem::is_directory(*pictures, error)) {
        return *pictures;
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
    // An error here also reads as not existing, so the start counts as the first.
    if (std::filesystem::exists(marker, error)) {
        return false;
    }
    std::filesystem::create_directories(marker.parent_path(), error);
    std::ofstream(marker, std::ios::binary) << "flyover has started here before\n";
    return true;
}

}  // namespace flyover
