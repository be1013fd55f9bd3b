// The window without a screen: one clear line and exit code 1, whichever
// fallback drivers SDL would otherwise pick to draw nowhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "host_test_support.h"

namespace {

// Sets (or, with nullopt, removes) an environment variable for the life of
// the object; the children that a test starts inherit it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowNoDisplayTest, FailsWithOneLineAndExitCodeOne) {
    const ScopedEnv display("DISPLAY", std::nullopt);
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const ScopedEnv driver("SDL_VIDEODRIVER", std::nullopt);
    const ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    hosttest::ScratchFolder folder;
    hosttest::RunOptions options;
    options.workingFolder = folder.path();
    const hosttest::RunResult result =
        hosttest::Run({hosttest::FlyoverPath(), "--seed", "7", "--output-dir", "shots"}, options);
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // flyover's own commands: an installed flyover's user has no Makefile.
    const std::string start =
        "flyover: no display: 'flyover demo' and 'flyover record' render without one (SDL: ";
    EXPECT_EQ(result.err.substr(0, start.size()), start) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(result.err.find("make "), std::string::npos) << result.err;
    // --output-dir is made only for a window that opens.
    EXPECT_TRUE(hosttest::ListFolder(folder.path()).empty());
}

}  // namespace
