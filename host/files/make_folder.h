// A folder for outputs, made as `mkdir -p` makes it: the folders on the way
// too, and no fault when it is there already.
#pragma once

#include <string>

namespace flyover {

// False with one line in `error` when `path` cannot be made (a file in the
// way, no permission); `error` names the folder as given.
bool MakeFolder(const std::string& path, std::string& error);

}  // namespace flyover
