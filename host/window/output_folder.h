// Where the window saves what F12 and R write: the folder given with
// --output-dir, else the user's Pictures folder as the XDG user-dirs
// convention names it (XDG_PICTURES_DIR in $XDG_CONFIG_HOME/user-dirs.dirs,
// ~/.config by default) when that folder exists, else the current folder.
//
// And whether this is flyover's first start for this user, for the hint at
// the key overlay: a marker file in $XDG_STATE_HOME/flyover (~/.local/state
// by default) says it has started before.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace flyover {

// XDG_PICTURES_DIR from the text of a user-dirs.dirs file: a line
// XDG_PICTURES_DIR="VALUE", VALUE either an absolute path or "$HOME" followed
// by one; nullopt without such a line or with another form.
std::optional<std::string> PicturesFolderFromUserDirs(std::string_view text, std::string_view home);

// The folder to save in by default: the Pictures folder when it exists, else
// "" (the current folder).
std::string DefaultOutputFolder();

// True the first time it is asked for this user (and whenever the marker
// cannot be read or written); leaves the marker behind.
bool ClaimFirstStart();

}  // namespace flyover
