// Where the window saves what F12 and R write: the folder given with
// --output-dir, else the user's own folder for the kind of file: pictures
// (screenshots and flight scripts) in the Pictures folder, videos in the
// Videos folder, when that folder exists, else the current folder. On Linux
// and the BSDs the folders are those the XDG user-dirs convention names
// (XDG_PICTURES_DIR and XDG_VIDEOS_DIR in $XDG_CONFIG_HOME/user-dirs.dirs,
// ~/.config by default); on Windows the user's known folders.
//
// And whether this is flyover's first start for this user, for the hint at
// the key overlay: a marker file in $XDG_STATE_HOME/flyover (~/.local/state
// by default) says it has started before.
//
// One source per system: output_folder_posix.cpp, output_folder_windows.cpp;
// the reader of user-dirs.dirs, output_folder.cpp, is the same on each.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace flyover {

enum class UserFolder { kPictures, kVideos };

// The folder's line from the text of a user-dirs.dirs file: a line
// XDG_PICTURES_DIR="VALUE" (or XDG_VIDEOS_DIR), VALUE either an absolute path
// or "$HOME" followed by one; nullopt without such a line or with another
// form.
std::optional<std::string> FolderFromUserDirs(std::string_view text, UserFolder which,
                                              std::string_view home);

// The folder to save `which` in by default: the user's folder for it when it
// exists, else "" (the current folder).
std::string DefaultOutputFolder(UserFolder which = UserFolder::kPictures);

// True the first time it is asked for this user (and whenever the marker
// cannot be read or written); leaves the marker behind.
bool ClaimFirstStart();

}  // namespace flyover
