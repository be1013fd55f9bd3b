// The flyover program where its surroundings are hostile: closed or shared
// standard descriptors, names that meet through links and numbers, modules
// that end the program, hang or write where the frames go, pipes that no
// one reads, folders moved away mid-run. Each case runs the program through
// the shell, for the redirections.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host_test_support.h"
#include "output/recording_output.h"
#include "picture/palette.h"

namespace {

using hosttest::RunResult;

int LineCount(const std::string& text) {
    int lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines;
}

// Every file of the folder by name, with its bytes (a link: where it leads).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const std::string& name : hosttest::ListFolder(folder)) {
        const std::string path = folder + "/" + name;
        std::error_code error;
        if (std::filesystem::is_symlink(path, error)) {
            out[name] = "-> " + std::filesystem::read_symlink(path, error).string();
        } else if (std::filesystem::is_regular_file(path, error)) {
            // Large files (the module) by their size and hash, for short
            // failure messages.
            const std::string bytes = hosttest::ReadFile(path);
            out[name] = bytes.size() <= 256 ? bytes
                                            : std::to_string(bytes.size()) + " bytes, hash " +
                                                  std::to_string(std::hash<std::string>{}(bytes));
        } else {
            out[name] = "(not a file)";
        }
    }
    return out;
}

std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> out;
    for (const std::string& name : hosttest::ListFolder(folder)) {
        if (name.rfind(".flyover-", 0) == 0) {
            out.push_back(name);
        }
    }
    return out;
}

// The shell runs `command` in `folder`, with $F the flyover program and $M
// the module built with it.
RunResult Shell(const std::string& folder, const std::string& command) {
    return hosttest::Run({"/bin/sh", "-c", "F=\"$0\"; M=\"$1\"; " + command,
                          hosttest::FlyoverPath(), hosttest::ModulePath()},
                         hosttest::RunOptions(folder));
}

// Files that the cases may name: a script, a palette, a copy of the module.
void PrepareInputs(const hosttest::ScratchFolder& folder) {
    hosttest::WriteFile(folder / "s.fl", "# seed 3\n0 0\n5 5 L\n");
    hosttest::WriteFile(folder / "p.gpl", "GIMP Palette\n1 2 3\n200 100 50\n");
    hosttest::WriteFile(folder / "m.so", hosttest::ReadFile(hosttest::ModulePath()));
    ASSERT_EQ(mkdir((folder / "dir").c_str(), 0755), 0);
}

struct RefusedRun {
    const char* what;
    const char* setup;    // shell commands run first, in the folder
    const char* command;  // the run, with its redirections
    int exitCode;
    const char* error;  // a part of the one line on stderr
};

// Whatever the spelling, a refused run writes nothing: every file of the
// folder is as it was, inputs included, and nothing new appears.
TEST(FlyoverRefusalTest, OutputsThatMeetAreRefusedBeforeAnythingIsWritten) {
    const RefusedRun cases[] = {
        {"standard output closed, raw frames on it", "",
         "$F record --seed 1 --frames 3 --raw - --gif g.gif >&-", 1,
         "cannot write 'standard output': Bad file descriptor"},
        {"standard output closed, the state on it", "",
         "$F record --seed 1 --frames 3 --state - --raw r.raw >&-", 1,
         "cannot write 'standard output': Bad file descriptor"},
        {"standard output closed, named /dev/stdout", "",
         "$F record --seed 1 --frames 3 --state /dev/stdout --raw r.raw >&-", 1,
         "Bad file descriptor"},
        {"a numbered PNG that is a link to the script", "ln -s s.fl n-000001.png",
         "$F record --script s.fl --png-every 1 --png n.png --frames 3", 2,
         "--png would overwrite the script 's.fl', which it names"},
        {"a numbered PNG that is a link to the palette", "ln -s p.gpl n-000004.png",
         "$F record --seed 1 --palette p.gpl --png-every 2 --png n.png --frames 5", 2,
         "--png would overwrite the palette 'p.gpl', which it names"},
        {"a numbered PNG that is a link to the module", "ln -s ../m.so dir/n-000000.png",
         "$F record --seed 1 --module ./m.so --png-frames 0-1 --png dir/n.png", 2,
         "--png would overwrite the module './m.so', which it names"},
        {"a numbered PNG named as the raw frames", "",
         "$F record --seed 1 --png-every 1 --png n.png --frames 3 --raw n-000002.png", 2,
         "--png and --raw name the same file"},
        {"a numbered PNG named as the GIF through a folder", "",
         "$F record --seed 1 --png-every 1 --png dir/n.png --frames 3 --gif "
         "dir/../dir/n-000001.png",
         2, "--png and --gif name the same file"},
        {"a numbered PNG and the state, linked to one new file",
         "ln -s new.txt n-000000.png; ln -s new.txt st",
         "$F record --seed 1 --frames 2 "
         "--png-every 1 --png n.png --state st",
         2, "--state and --png name the same file"},
        {"two links to one new file", "ln -s tgt l1; ln -s tgt l2",
         "$F record --seed 1 --frames 3 --gif l1 --png l2", 2,
         "--gif and --png name the same file"},
        {"a chain of links and a direct name", "ln -s tgt l1; ln -s l1 l3",
         "$F record --seed 1 --frames 3 --gif l3 --raw tgt", 2,
         "--gif and --raw name the same file"},
        {"a way through a folder and back", "",
         "$F record --seed 1 --frames 3 --gif dir/../tgt --png tgt", 2,
         "--gif and --png name the same file"},
        {"the video and the GIF linked to one file", "ln -s one a.mkv; ln -s one b.gif",
         "$F record --seed 1 --frames 3 --video a.mkv --gif b.gif", 2,
         "--gif and --video name the same file"},
        {"standard output is the GIF", ": > o.gif",
         "$F record --seed 1 --frames 3 --gif o.gif --raw - > o.gif", 2,
         "--gif and --raw name the same file"},
        {"standard output appends to the script", "", "$F record --script s.fl --raw - >> s.fl", 2,
         "--raw would overwrite the script 's.fl', which it names"},
        {"standard output opened on the module", "", "$F record --module ./m.so --raw - 1<> m.so",
         2, "--raw would overwrite the module './m.so', which it names"},
        {"/dev/stdout and '-'", "", "$F record --seed 1 --frames 3 --state /dev/stdout --raw -", 2,
         "--raw and --state cannot both go to standard output"},
        {"the window's hidden dump over its palette", "",
         "$F --palette p.gpl --dump-frame-on-pause p.gpl", 2,
         "--dump-frame-on-pause would overwrite the palette 'p.gpl', which it names"},
        {"play's dump over the flight it plays", "", "$F play s.fl --dump-frame-on-pause s.fl", 2,
         "--dump-frame-on-pause would overwrite the flight 's.fl', which it names"},
        {"the demo's video over its palette", "cp p.gpl p.mkv",
         "$F demo --palette p.mkv --video p.mkv", 2,
         "--video would overwrite the palette 'p.mkv', which it names"},
        {"the demo's GIF over its module", "cp m.so flyover.gif", "$F demo --module flyover.gif", 2,
         "flyover.gif would overwrite the module 'flyover.gif', which it names"},
    };
    for (const RefusedRun& c : cases) {
        SCOPED_TRACE(c.what);
        const hosttest::ScratchFolder folder;
        PrepareInputs(folder);
        ASSERT_EQ(Shell(folder.path(), c.setup).exitCode, 0);
        const auto before = Snapshot(folder.path());
        const RunResult run = Shell(folder.path(), c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(folder.path()), before);
    }
}

// The numbered PNGs' names are checked, not the base name, which is never
// written: a name that no chosen frame takes is free.
TEST(FlyoverRefusalTest, NamesNoNumberedPngTakesAreFree) {
    const hosttest::ScratchFolder folder;
    PrepareInputs(folder);
    const RunResult run = Shell(folder.path(),
                                "$F record --seed 1 --frames 4 --png-every 2 --png s.fl "
                                "--raw s-000001.fl --gif s-000004.fl --script s.fl");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(hosttest::ReadFile(folder / "s.fl"), "# seed 3\n0 0\n5 5 L\n");
    EXPECT_TRUE(hosttest::FileExists(folder / "s-000000.fl"));
    EXPECT_TRUE(hosttest::FileExists(folder / "s-000002.fl"));
    EXPECT_EQ(hosttest::ReadFile(folder / "s-000001.fl").size(), 4u * 64000u);
}

// A result that does not reach standard output is an error, as a recording
// written to '-' reports it.
TEST(FlyoverStandardOutputTest, ResultsThatCannotBeWrittenFail) {
    const char* const commands[] = {"help record", "--version",        "--help",
                                    "help",        "bench --frames 2", "palette"};
    const std::pair<const char*, const char*> ways[] = {{"> /dev/full", "No space left on device"},
                                                        {">&-", "Bad file descriptor"}};
    for (const char* command : commands) {
        for (const auto& [redirect, reason] : ways) {
            SCOPED_TRACE(std::string(command) + " " + redirect);
            const hosttest::ScratchFolder folder;
            const RunResult run =
                Shell(folder.path(), std::string("$F ") + command + " " + redirect);
            EXPECT_EQ(run.exitCode, 1) << run.err;
            EXPECT_NE(run.err.find(std::string("cannot write 'standard output': ") + reason),
                      std::string::npos)
                << run.err;
        }
    }
}

struct ModuleFault {
    const char* what;
    const char* command;  // $L is the misbehaving module
    const char* module;   // the fixture's name
    int exitCode;
    const char* error;
};

// A module at fault is reported as such, in one line, with a non-zero exit
// code and no file left behind, in every command that loads it.
TEST(FlyoverModuleFaultTest, ModuleThatEndsOrHangsIsReported) {
    const ModuleFault cases[] = {
        {"GetClass calls exit(0), record", "$F record --seed 1 --frames 2 --module $L --raw o.raw",
         "exit_in_get_class_module", 2, "GetClass ended the program (exit code 0)"},
        {"GetClass calls exit(0), bench", "$F bench --frames 2 --module $L",
         "exit_in_get_class_module", 2, "GetClass ended the program (exit code 0)"},
        {"GetClass calls exit(0), demo", "$F demo --module $L", "exit_in_get_class_module", 2,
         "GetClass ended the program (exit code 0)"},
        {"GetClass calls exit(0), palette", "$F palette --seed 1 --module $L",
         "exit_in_get_class_module", 2, "GetClass ended the program (exit code 0)"},
        {"Render calls exit(0), record",
         "$F record --seed 1 --frames 2 --module $L --raw o.raw --gif o.gif",
         "exit_in_render_module", 2, "it ended the program while flyover ran it"},
        {"Render calls exit(0), bench", "$F bench --frames 2 --module $L", "exit_in_render_module",
         2, "it ended the program while flyover ran it"},
        {"GetClass never returns",
         "FLYOVER_MODULE_TIMEOUT=1 $F record --frames 2 --module $L "
         "--raw o.raw",
         "hang_in_get_class_module", 2,
         "GetClass did not finish within 1 s (FLYOVER_MODULE_TIMEOUT sets the limit)"},
        {"a damaged module crashes the loader",
         "cp \"$M\" x.so && printf '\\224' | dd of=x.so bs=1 seek=195 conv=notrunc 2>/dev/null && "
         "L=./x.so && $F record --seed 1 --frames 2 --module $L --raw o.raw",
         "bare_view_module", 2, "module './x.so': "},
    };
    for (const ModuleFault& c : cases) {
        SCOPED_TRACE(c.what);
        const hosttest::ScratchFolder folder;
        const auto before = Snapshot(folder.path());
        const RunResult run = Shell(
            folder.path(), "L='" + hosttest::FixtureLibraryPath(c.module) + "'; " + c.command);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        auto after = Snapshot(folder.path());
        after.erase("x.so");
        EXPECT_EQ(after, before);
    }
}

// A crash in the module's Render ends flyover by the crash, and its
// temporaries go first; one line says where it happened.
TEST(FlyoverModuleFaultTest, CrashInRenderLeavesNoTemporary) {
    const hosttest::ScratchFolder folder;
    const RunResult run =
        hosttest::Run({hosttest::FlyoverPath(), "record", "--seed", "1", "--frames", "3",
                       "--module", hosttest::FixtureLibraryPath("crash_in_render_module"), "--raw",
                       folder / "o.raw", "--gif", folder / "o.gif"});
    // Under a sanitizer its handler has the crash, reports it and exits.
    EXPECT_TRUE(run.signal == SIGSEGV || (run.signal == 0 && run.exitCode != 0))
        << run.signal << " " << run.exitCode << " " << run.err;
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{});
    EXPECT_NE(run.err.find("flyover: crashed while running module '" +
                           hosttest::FixtureLibraryPath("crash_in_render_module") + "'"),
              std::string::npos)
        << run.err;
}

// What the module prints goes to standard error, never among the frames on
// standard output.
TEST(FlyoverModuleFaultTest, ModuleOutputStaysOutOfTheFrames) {
    const hosttest::ScratchFolder folder;
    const RunResult run = hosttest::Run(
        {hosttest::FlyoverPath(), "record", "--seed", "1", "--frames", "3", "--module",
         hosttest::FixtureLibraryPath("print_in_render_module"), "--raw", "-"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The fixture paints every frame in index 7.
    EXPECT_EQ(run.out, std::string(3 * 64000, '\7'));
    EXPECT_NE(run.err.find("module chatter"), std::string::npos) << run.err;
}

// The children of `pid`, from /proc.
std::vector<pid_t> ChildrenOf(pid_t pid) {
    const std::string id = std::to_string(pid);
    std::vector<pid_t> out;
    std::string text;
    std::error_code error;
    if (std::filesystem::exists("/proc/" + id + "/task/" + id + "/children", error)) {
        text = hosttest::ReadFile("/proc/" + id + "/task/" + id + "/children");
    }
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find(' ', at);
        const std::string word = text.substr(at, end == std::string::npos ? end : end - at);
        if (!word.empty()) {
            out.push_back(static_cast<pid_t>(std::stol(word)));
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// Whether the process is gone (or a zombie, which holds nothing but its
// exit status).
bool Gone(pid_t pid) {
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    std::error_code error;
    if (!std::filesystem::exists(stat, error)) {
        return true;
    }
    const std::string text = hosttest::ReadFile(stat);
    const std::size_t paren = text.rfind(')');
    return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// The trial of a GetClass that never returns ends with flyover.
TEST(FlyoverModuleFaultTest, TrialEndsWithFlyover) {
    if (!std::filesystem::exists("/proc/self/task")) {
        GTEST_SKIP() << "no /proc to find the trial by";
    }
    hosttest::Child flyover({hosttest::FlyoverPath(), "record", "--frames", "2", "--module",
                             hosttest::FixtureLibraryPath("hang_in_get_class_module"), "--raw",
                             "/dev/null"});
    std::vector<pid_t> trial;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (trial.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        trial = ChildrenOf(flyover.pid());
    }
    ASSERT_EQ(trial.size(), 1u);
    kill(flyover.pid(), SIGTERM);
    const RunResult run = flyover.Wait();
    EXPECT_EQ(run.signal, SIGTERM);
    bool gone = false;
    for (int i = 0; i < 250 && !gone; ++i) {
        gone = Gone(trial[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the trial " << trial[0] << " outlived flyover";
}

struct Request {
    int signal;
    int exitCode;
};

// A pipe that no one reads does not hold the recording: the first request to
// stop ends it, with its exit code and no temporary.
TEST(FlyoverPipeTest, RequestEndsTheWaitForAReader) {
    for (const Request& r : {Request{SIGINT, 130}, Request{SIGTERM, 143}, Request{SIGHUP, 129}}) {
        SCOPED_TRACE(r.signal);
        const hosttest::ScratchFolder folder;
        ASSERT_EQ(mkfifo((folder / "nr.raw").c_str(), 0600), 0);
        // The PNG's temporary comes first; the wait for the pipe's reader
        // follows at once.
        hosttest::Child flyover({hosttest::FlyoverPath(), "record", "--seed", "1", "--frames", "30",
                                 "--png", folder / "x.png", "--raw", folder / "nr.raw"});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Temporaries(folder.path()).empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(Temporaries(folder.path()).size(), 1u);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(flyover.pid(), r.signal);
        const RunResult run = flyover.Wait();
        EXPECT_EQ(run.exitCode, r.exitCode) << run.err;
        EXPECT_EQ(LineCount(run.err), 1) << run.err;
        EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"nr.raw"});
    }
}

// A folder moved away during the run fails the commit, and its temporary
// goes with the rest.
TEST(FlyoverFolderTest, FolderMovedDuringTheRunKeepsNoTemporary) {
    const hosttest::ScratchFolder folder;
    ASSERT_EQ(mkdir((folder / "d").c_str(), 0755), 0);
    hosttest::Child flyover({hosttest::FlyoverPath(), "record", "--seed", "1", "--frames", "40000",
                             "--gif", folder / "d/o.gif"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Temporaries(folder / "d").empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(rename((folder / "d").c_str(), (folder / "d2").c_str()), 0);
    ASSERT_EQ(mkdir((folder / "d").c_str(), 0755), 0);
    const RunResult run = flyover.Wait();
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(LineCount(run.err), 1) << run.err;
    EXPECT_EQ(hosttest::ListFolder(folder / "d2"), std::vector<std::string>{});
    EXPECT_EQ(hosttest::ListFolder(folder / "d"), std::vector<std::string>{});
}

// A numbered PNG that cannot be created is named once in the error.
TEST(NumberedPngOutputTest, FileThatCannotBeCreatedIsNamedOnce) {
    const hosttest::ScratchFolder folder;
    ASSERT_EQ(mkdir((folder / "d").c_str(), 0755), 0);
    const auto output = flyover::NewNumberedPngOutput(folder / "d/n.png", flyover::BuiltInPalette(),
                                                      flyover::PictureScale{}, 0, 10, 1);
    std::string error;
    ASSERT_TRUE(output->Open(error)) << error;
    const std::vector<std::uint8_t> frame(64000, 3);
    ASSERT_TRUE(output->Frame(frame.data(), 0, error)) << error;
    // The folder goes away: the next file cannot be created.
    ASSERT_EQ(rename((folder / "d").c_str(), (folder / "gone").c_str()), 0);
    EXPECT_FALSE(output->Frame(frame.data(), 1, error));
    const std::string name = "n-000001.png";
    const std::size_t first = error.find(name);
    ASSERT_NE(first, std::string::npos) << error;
    EXPECT_EQ(error.find(name, first + 1), std::string::npos) << error;
    output->Abandon();
    EXPECT_EQ(hosttest::ListFolder(folder / "gone"), std::vector<std::string>{});
}

}  // namespace
