/*
 * Picks one folder's path out of text the caller has already read, line by line, touching neither
 * files nor the environment.
 */
#include "window/output_folder.h"

#include "text/text_scanner.h"

namespace flyover {

std::optional<std::string> FolderFromUserDirs(std::string_view text, UserFolder which,
                                              std::string_view home) {
    const std::string_view key =
        which == UserFolder::kVideos ? "XDG_VIDEOS_DIR=\"" : "XDG_PICTURES_DIR=\"";
    std::optional<std::string> found;
    Lines lines(text);
    std::string_view line;
    while (lines.Next(line)) {
        line = Trimmed(line);
        // The key ends in the opening quote; the size test stops that quote from passing as the
        // closing one too.
        if (line.substr(0, key.size()) != key || line.size() < key.size() + 1 ||
            line.back() != '"') {
            continue;
        }
        const std::string_view value = line.substr(key.size(), line.size() - key.size() - 1);
        // "$HOMEX/a" is refused: a slash or the end must follow.
        if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/')) {
            if (home.empty()) {
                continue;
            }
            // With home "/home/u", "$HOME/Videos" gives "/home/u/Videos"; a later usable line
            // replaces it.
            found = std::string(home) + std::string(value.substr(5));
        } else if (!value.empty() && value.front() == '/') {
            found = std::string(value);
        }
    }
    return found;
}

}  // namespace flyover
