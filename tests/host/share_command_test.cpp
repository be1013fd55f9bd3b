// flyover share: the page's address that carries a flight, and back again.
// The link is decoded here with zlib's inflate and a base64url decoder of
// the test's own, and the flight it carries must fly the frames of the
// script it was made from.
#include "jobs/share_command.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace flyover {
namespace {

#if !defined(FLYOVER_FLIGHTS_DIR)
#error "FLYOVER_FLIGHTS_DIR must name tests/flights"
#endif

// RFC 4648's test vectors, and the two digits that differ from base64.
TEST(Base64UrlTest, EncodesTheStandardVectorsWithoutPadding) {
    // The lengths cover whole groups of three bytes and remainders of one and two. The bytes fb ff
    // split into 62, 63 and 60, hence "-_8". The NUL case gives its length, since a string built
    // from the bare literal would stop at the first NUL and be empty.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "-_8"},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Base64Url(bytes), text);
    }
}

// Gathers six bits a digit and emits a byte whenever eight are held. "Zg" gives 25 and 32, twelve
// bits: the top eight are 0x66, "f", and the last four are padding that is dropped. A character
// outside the alphabet fails the test, but decoding goes on.
std::string FromBase64Url(const std::string& text) {
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const std::string digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        const std::size_t value = digits.find(c);
        EXPECT_NE(value, std::string::npos) << c;
        // At most twelve bits are still wanted here, so older ones may shift off the top; the mask
        // below removes what remains of them.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFFu);
        }
    }
    return out;
}

// Inflates in a single call, so the output buffer bounds the flight at 1 MiB; a longer one would
// not reach Z_STREAM_END and would fail the test.
std::string Inflate(const std::string& deflated) {
    z_stream stream{};
    // Negative window bits mean raw deflate, with neither zlib header nor checksum; data wrapped
    // in either would be refused or misread.
    EXPECT_EQ(inflateInit2(&stream, -15), Z_OK);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer to the bytes really written, so that comparisons don't see its filling of
    // NULs.
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

struct Link {
    std::string base;
    std::string seed;
    std::string text;  // the flight it carries, inflated
};

// Takes a line without its newline, which the base64url decoder would count as a bad digit. For
// "index.html#v=1&seed=7&f=..." the '#' is at 10, the prefix is 9 long and "&f=" is at 21, so the
// seed starts at 20 and is 21 - 10 - 1 - 9 = 1 character long.
Link ReadLink(const std::string& line) {
    Link link;
    const std::size_t hash = line.find('#');
    EXPECT_NE(hash, std::string::npos) << line;
    link.base = line.substr(0, hash);
    const std::string prefix = "v=1&seed=";
    EXPECT_EQ(line.compare(hash + 1, prefix.size(), prefix), 0) << line;
    const std::size_t data = line.find("&f=");
    EXPECT_NE(data, std::string::npos) << line;
    link.seed = line.substr(hash + 1 + prefix.size(), data - hash - 1 - prefix.size());
    link.text = Inflate(FromBase64Url(line.substr(data + 3)));
    return link;
}

// Records the script with the program itself and returns the raw bytes. They are read into the
// result before the scratch folder is destroyed.
std::string Frames(const std::string& script, const std::vector<std::string>& extra) {
    hosttest::ScratchFolder folder;
    std::vector<std::string> command = {
        hosttest::FlyoverPath(), "record", "--script", script, "--raw", folder / "f.raw"};
    command.insert(command.end(), extra.begin(), extra.end());
    const hosttest::RunResult run = hosttest::Run(command);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return hosttest::ReadFile(folder / "f.raw");
}

// The keyboard flight of 453 steps, as the window saves it, is a short link
// that carries its runs and seed, and flies the same frames.
TEST(FlyoverShareTest, KeyboardFlightIsAShortLinkThatFliesTheSameFrames) {
    const std::string fixture = std::string(FLYOVER_FLIGHTS_DIR) + "/share-keys.flight";
    const hosttest::RunResult run = hosttest::Run({hosttest::FlyoverPath(), "share", fixture});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    EXPECT_EQ(run.out.back(), '\n');
    const std::string line = run.out.substr(0, run.out.size() - 1);
    EXPECT_LE(line.size(), 300u) << line;
    // The first of these characters must be the '=' of "v=", two places after the '#', so the
    // address before it holds none of them.
    EXPECT_EQ(line.find_first_of(" \t\n\r%+/="), line.find("#v=1&seed=") + 2) << line;

    const Link link = ReadLink(line);
    EXPECT_EQ(link.base, "index.html");
    // The largest 32-bit unsigned value: a seed squeezed through a signed 32-bit number would not
    // come back with these digits.
    EXPECT_EQ(link.seed, "4294967295");
    // The runs before start make 14 steps and those after it 6 + 40 + 1 + 280 + 1 + 30 + 3 + 78 =
    // 439, together 453.
    EXPECT_EQ(link.text,
              "0 0 U *2\nidle *12\nstart\n0 0 U *6\nidle *40\n0 0 R\nidle *280\n0 0 L\n"
              "idle *30\n0 0 D *3\nidle *78\n");

    hosttest::ScratchFolder folder;
    hosttest::WriteFile(folder / "link.flight", link.text);
    const std::string frames = Frames(fixture, {});
    // The 439 steps after start, and the frame after them.
    EXPECT_EQ(frames.size(), 440u * 64000u);
    // The link's text has no seed line, so the seed goes in as an option. Comparing inside
    // EXPECT_TRUE keeps a failure from printing two strings of some 28 MB.
    EXPECT_TRUE(Frames(folder / "link.flight", {"--seed", link.seed}) == frames);
}

// Lines written one per step come out as runs; --seed and --base are the
// link's, FILE may come last, and nothing but the link goes to stdout.
TEST(FlyoverShareTest, WritesRunsAndTakesSeedAndBase) {
    hosttest::ScratchFolder folder;
    hosttest::WriteFile(folder / "steps.flight",
                        "# seed 12\n0 0 U\n0 0 U\n\n0 0 U *2\nidle\r\nnew\nnew\n3 -4 LD\n");
    const hosttest::RunResult run =
        hosttest::Run({hosttest::FlyoverPath(), "share", "--seed", "7", "--base",
                       "https://example.org/fly/", folder / "steps.flight"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Link link = ReadLink(run.out.substr(0, run.out.size() - 1));
    EXPECT_EQ(link.base, "https://example.org/fly/");
    // The option wins over the script's own "# seed 12".
    EXPECT_EQ(link.seed, "7");
    // The blank line doesn't break the run, so 1 + 1 + 2 steps become *4, and the carriage return
    // after idle is gone. The two "new" lines stay separate, not folded into a repeat.
    EXPECT_EQ(link.text, "0 0 U *4\nidle\nnew\nnew\n3 -4 LD\n");
}

// A fault in the script exits with 1, one in the command line with 2. Both --base cases use the
// script without a seed, yet must report the address, so that complaint comes first.
TEST(FlyoverShareTest, RefusesWhatCannotBeALinkInOneLine) {
    hosttest::ScratchFolder folder;
    hosttest::WriteFile(folder / "noseed.flight", "0 0 U\n");
    hosttest::WriteFile(folder / "bad.flight", "# seed 3\nidle *4\nidle *04\n");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string error;
    };
    const Case cases[] = {
        {{"share", folder / "noseed.flight"},
         1,
         "flyover: " + folder / "noseed.flight" +
             ": no '# seed N' line names the seed it was flown on; give it with --seed N\n"},
        {{"share", folder / "bad.flight"},
         1,
         "flyover: " + folder / "bad.flight" +
             ":3: repeat '*04' is not * and a whole number from 1 to 2147483647 (no sign, no "
             "leading zero)\n"},
        {{"share", folder / "none.flight"},
         1,
         "flyover: script '" + folder / "none.flight" + "': No such file or directory\n"},
        {{"share", "--base", "page.html#seed=1", folder / "noseed.flight"},
         2,
         "flyover share: --base 'page.html#seed=1': the page's address ends before any '#'; "
         "the link adds its own (see 'flyover share --help')\n"},
        {{"share", "--base", "my page.html", folder / "noseed.flight"},
         2,
         "flyover share: --base 'my page.html': a page's address has no spaces or control "
         "characters (write %20) (see 'flyover share --help')\n"},
        {{"share"},
         2,
         "flyover share: give the flight script to share: flyover share FILE (see 'flyover "
         "share --help')\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> command = {hosttest::FlyoverPath()};
        command.insert(command.end(), c.args.begin(), c.args.end());
        const hosttest::RunResult run = hosttest::Run(command);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, c.error);
    }
}

}  // namespace
}  // namespace flyover
