/*
 * Builds file names from a time and tries them in turn until one is free. The clock is read once,
 * so all attempts share a timestamp and differ only in their number.
 */
#include "window/timestamped_name.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace flyover {

std::string TimestampedName(const std::tm& time, std::string_view extension, int attempt) {
    // The stem ends in the dot, so `extension` comes without one.
    char stem[96];
    if (attempt > 1) {
        (void)std::snprintf(stem, sizeof stem, "flyover-%04lld%02d%02d-%02d%02d%02d-%d.",
                            static_cast<long long>(time.tm_year) + 1900, time.tm_mon + 1,
                            time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, attempt);
    } else {
        (void)std::snprintf(stem, sizeof stem, "flyover-%04lld%02d%02d-%02d%02d%02d.",
                            static_cast<long long>(time.tm_year) + 1900, time.tm_mon + 1,
                            time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    }
    std::string name(stem);
    name.append(extension);
    return name;
}

std::string UnusedTimestampedName(const std::string& folder, std::string_view extension) {
    const std::time_t now = std::time(nullptr);
    // The host runs on one thread, so localtime's shared result is safe here.
    const std::tm* local = std::localtime(&now);
    // Stays zeroed if localtime fails, which gives "flyover-19000100-000000.".
    std::tm time{};
    if (local != nullptr) {
        time = *local;
    }
    for (int attempt = 1;; ++attempt) {
        std::string name = TimestampedName(time, extension, attempt);
        if (!folder.empty()) {
            name = (std::filesystem::path(folder) / name).string();
        }
        std::error_code error;
        // symlink_status does not follow links, so a dangling link counts as taken. A status that
        // cannot be read counts as free, and attempt 1000 ends the search whatever it finds.
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error)) ||
            attempt >= 1000) {
            return name;
        }
    }
}

}  // namespace flyover
