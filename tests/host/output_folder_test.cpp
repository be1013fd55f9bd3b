// The output folder: where the window saves, from the user's folders.
#include "window/output_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "window/timestamped_name.h"

namespace flyover {
namespace {

TEST(OutputFolderTest, PicturesFolderFromTheUserDirsFile) {
    struct Case {
        std::string text;
        std::optional<std::string> folder;
    };
    const Case cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
         "/home/u/Pictures"},
        {"XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
        {"  XDG_PICTURES_DIR=\"$HOME/Bilder\"  \r\n", "/home/u/Bilder"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
        {"# XDG_PICTURES_DIR=\"/x\"\n", std::nullopt},
        {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PicturesFolderFromUserDirs(c.text, "/home/u"), c.folder);
    }
    EXPECT_EQ(PicturesFolderFromUserDirs("XDG_PICTURES_DIR=\"$HOME/P\"\n", ""), std::nullopt);
}

TEST(OutputFolderTest, UnusedNamesLieInTheFolderGiven) {
    hosttest::ScratchFolder folder;
    const std::string first = UnusedTimestampedName(folder.path(), "png");
    EXPECT_EQ(first.rfind(folder.path() + "/flyover-", 0), 0u) << first;
    hosttest::WriteFile(first, "");
    const std::string second = UnusedTimestampedName(folder.path(), "png");
    EXPECT_NE(second, first);
    EXPECT_EQ(UnusedTimestampedName("", "png").find('/'), std::string::npos);
}

}  // namespace
}  // namespace flyover
