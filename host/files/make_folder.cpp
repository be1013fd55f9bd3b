/*
 * Makes a folder along with its missing parents, and turns the outcome into a bool and, on
 * failure, one line of error text.
 */
#include "files/make_folder.h"

#include <filesystem>
#include <system_error>

#include "text/text_scanner.h"

namespace flyover {

bool MakeFolder(const std::string& path, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code code;
    if (fs::is_directory(path, code)) {
        return true;
    }
    if (path.empty()) {
        error = "cannot create the folder '': empty name";
        return false;
    }
    // The error code decides below, not the returned bool, which is also false when nothing was
    // left to make, as when another process made the folder just after the check above.
    fs::create_directories(path, code);
    if (code) {
        // create_directories reports a file in the way as "File exists".
        const bool fileThere = fs::exists(path) && !fs::is_directory(path);
        error = "cannot create the folder " + QuotedName(path) + ": " +
                (fileThere ? std::string("a file of that name is in the way") : code.message());
        return false;
    }
    return true;
}

}  // namespace flyover
