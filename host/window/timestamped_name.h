// Names for the files that the window saves: screenshots and recorded
// flights, "flyover-YYYYMMDD-HHMMSS.EXT" by the local time, in the output
// folder (host/window/output_folder.h). Two saves within one second get "-2", "-3", ... before the
// extension rather than one replacing the other.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace flyover {

// The name for `time` (a broken-down local time); attempt 1 is the plain
// name, attempt n > 1 adds "-n".
std::string TimestampedName(const std::tm& time, std::string_view extension, int attempt);

// The first of those names for the current local time that names nothing in
// `folder` ("" the current folder) yet, as a path in that folder.
std::string UnusedTimestampedName(const std::string& folder, std::string_view extension);

}  // namespace flyover
