// The output folder: where the window saves, from the user's folders.
#include "window/output_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "window/timestamped_name.h"

namespace flyover {
namespace {

// Each row runs with /home/u as the home folder. $HOME is expanded only as a whole name, so
// $HOMEWORK/x gives no folder instead of /home/uWORK/x. A relative path, a value without quotes
// and a commented-out line give none either, while blanks around the entry and a carriage return
// do no harm.
TEST(OutputFolderTest, PicturesFolderFromTheUserDirsFile) {
    using enum UserFolder;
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
        EXPECT_EQ(FolderFromUserDirs(c.text, kPictures, "/home/u"), c.folder);
    }
    // With no home folder known, expanding $HOME/P would give /P, a folder in the root, so the
    // line must count as absent.
    EXPECT_EQ(FolderFromUserDirs("XDG_PICTURES_DIR=\"$HOME/P\"\n", kPictures, ""), std::nullopt);
}

// Videos have a line of their own, read by the same rules; the other
// folders' lines are not theirs.
TEST(OutputFolderTest, VideosFolderFromTheUserDirsFile) {
    using enum UserFolder;
    const std::string dirs =
        "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\n"
        "XDG_MUSIC_DIR=\"/srv/music\"\n";
    EXPECT_EQ(FolderFromUserDirs(dirs, kVideos, "/home/u"), "/home/u/Filme");
    EXPECT_EQ(FolderFromUserDirs(dirs, kPictures, "/home/u"), "/home/u/Pictures");
    // An absolute path does not need the home folder, so an empty one is no obstacle here.
    EXPECT_EQ(FolderFromUserDirs("XDG_VIDEOS_DIR=\"/srv/films\"\n", kVideos, ""), "/srv/films");
    EXPECT_EQ(FolderFromUserDirs("XDG_PICTURES_DIR=\"/srv/shots\"\n", kVideos, "/home/u"),
              std::nullopt);
    EXPECT_EQ(FolderFromUserDirs("XDG_VIDEOS_DIR=\"Videos\"\n", kVideos, "/home/u"), std::nullopt);
}

// The default folders are those user-dirs.dirs names when they exist, else
// the current folder.
TEST(OutputFolderTest, DefaultFoldersExistOrAreTheCurrentOne) {
    hosttest::ScratchFolder folder;
    std::filesystem::create_directories(folder / "config");
    std::filesystem::create_directories(folder / "Videos");
    hosttest::WriteFile(
        folder / "config/user-dirs.dirs",
        "XDG_VIDEOS_DIR=\"" + (folder / "Videos") + "\"\nXDG_PICTURES_DIR=\"$HOME/Missing\"\n");
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string saved = config != nullptr ? config : "";
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    EXPECT_EQ(DefaultOutputFolder(UserFolder::kVideos), folder / "Videos");
    EXPECT_EQ(DefaultOutputFolder(UserFolder::kPictures), "");
    // Unset and empty are different states, so each is put back as it was for the tests that run
    // later in this process. The checks above are EXPECT, which carry on after a failure, so this
    // is still reached.
    if (config != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(OutputFolderTest, UnusedNamesLieInTheFolderGiven) {
    hosttest::ScratchFolder folder;
    const std::string first = UnusedTimestampedName(folder.path(), "png");
    // rfind from position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(first.rfind(folder.path() + "/flyover-", 0), 0u) << first;
    // Creating the file is what makes the first name used; the next call must then find another,
    // however soon it comes.
    hosttest::WriteFile(first, "");
    const std::string second = UnusedTimestampedName(folder.path(), "png");
    EXPECT_NE(second, first);
    // An empty folder, which DefaultOutputFolder gives for the current one, must not turn into a
    // leading slash.
    EXPECT_EQ(UnusedTimestampedName("", "png").find('/'), std::string::npos);
}

}  // namespace
}  // namespace flyover
