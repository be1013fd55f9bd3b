/*
 * Packs a whole flight script into one link and prints it. RunShare opens the script, settles the
 * seed, compacts the script to text, deflates that and appends it in Base64Url form to the page's
 * address. One reader serves both the seed header and the compacting, in that order. Every failure
 * prints a message and returns 1, and the link is printed only once it is complete. A build with
 * FLYOVER_SHARE_LINKS at 0 still compiles, but its Deflate always fails.
 */
#include "jobs/share_command.h"

#include <cstdio>

#include "console/messages.h"
#include "flights/flight_link.h"
#include "flights/flight_script.h"
#include "text/text_scanner.h"

#if !defined(FLYOVER_SHARE_LINKS)
#error "FLYOVER_SHARE_LINKS must say whether this build has zlib for flyover share"
#endif
#if FLYOVER_SHARE_LINKS
#include <zlib.h>
#endif

namespace flyover {
namespace {

// Raw deflate at zlib's best compression: a link is made once and sent on.
bool Deflate(const std::string& text, std::string& out, std::string& error) {
#if FLYOVER_SHARE_LINKS
    z_stream stream{};
    // -15: a raw deflate stream, as DecompressionStream("deflate-raw") reads.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        error = "zlib could not start deflating";
        return false;
    }
    // deflateBound gives the worst-case size for the settings just initialised, so the single
    // deflate call below has room to finish the stream.
    out.assign(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    // The narrowing to 32 bits loses nothing, because RunShare refuses texts above kMaxLinkText
    // before calling.
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Only Z_STREAM_END means that the whole stream was written; Z_OK here would mean a truncated
    // one.
    if (result != Z_STREAM_END) {
        error = "zlib could not deflate the flight";
        return false;
    }
    return true;
#else
    (void)text;
    (void)out;
    error = "this build of flyover has no zlib to make links with";
    return false;
#endif
}

// A script's text larger than this is refused: zlib's lengths are 32-bit,
// and no address is that long anyway.
constexpr std::size_t kMaxLinkText = std::size_t{1} << 30;

}  // namespace

// Returns the reason a base is refused, or an empty string when it is acceptable.
std::string BadLinkBase(const std::string& base) {
    for (const char c : base) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and count as control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '#') {
            return "the page's address ends before any '#'; the link adds its own";
        }
        if (byte <= 0x20 || byte == 0x7F) {
            return "a page's address has no spaces or control characters (write %20)";
        }
    }
    return "";
}

std::string Base64Url(const std::string& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t group =
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        // Three bytes make four digits, highest six bits first: "Man" becomes "TWFu".
        for (int shift = 18; shift >= 0; shift -= 6) {
            out += kDigits[(group >> shift) & 63u];
        }
    }
    const std::size_t left = bytes.size() - i;
    // One byte left gives two digits and two bytes give three, with zero bits filling the last and
    // no '=' padding: "M" becomes "TQ", "Ma" becomes "TWE".
    if (left > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]))
                              << 16;
        if (left == 2) {
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        }
        out += kDigits[(group >> 18) & 63u];
        out += kDigits[(group >> 12) & 63u];
        if (left == 2) {
            out += kDigits[(group >> 6) & 63u];
        }
    }
    return out;
}

int RunShare(const ShareOptions& options) {
    const std::string path = options.scriptPath.value_or("");
    FlightScriptReader reader;
    std::string error;
    if (!reader.Open(path, error)) {
        PrintMessage(error);
        return 1;
    }
    std::optional<std::uint32_t> seed = options.seed;
    // A seed in the options wins, and the header is then not read here. A failed read and a
    // missing header are separate cases: the latter leaves seed empty for the next test.
    if (!seed && !reader.ReadSeedHeader(seed, error)) {
        PrintMessage(error);
        return 1;
    }
    if (!seed) {
        PrintMessage(ShownName(path) +
                     ": no '# seed N' line names the seed it was flown on; give it with --seed N");
        return 1;
    }
    std::string text;
    if (!CompactFlightScript(reader, text, error)) {
        PrintMessage(error);
        return 1;
    }
    std::string deflated;
    if (text.size() > kMaxLinkText) {
        PrintMessage(ShownName(path) + ": too long a flight for a link");
        return 1;
    }
    if (!Deflate(text, deflated, error)) {
        PrintMessage(error);
        return 1;
    }
    const std::string link =
        options.base.value_or(kDefaultLinkBase) + FlightLinkFragment(*seed, Base64Url(deflated));
    std::printf("%s\n", link.c_str());
    // printf may only fill a buffer, so a write error such as a full disk can first show at the
    // flush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintMessage("cannot write the link to standard output");
        return 1;
    }
    return 0;
}

}  // namespace flyover
