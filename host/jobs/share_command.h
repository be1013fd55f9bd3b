// flyover share: the web page's address that replays a flight script exactly
// (flights/flight_link.h), printed on stdout, one line, for sending as a link.
//
// The seed is --seed, else the script's seed header; a script with neither
// is refused, since a link without its seed would fly another landscape. The
// address starts with --base, the page's own address (default "index.html",
// a link beside the page), which may not hold a '#' part, spaces or control
// characters. Exit code 0; 1 with one line for a script that cannot be read
// or is bad, or one without a seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace flyover {

struct ShareOptions {
    std::optional<std::string> scriptPath;
    std::optional<std::uint32_t> seed;
    std::optional<std::string> base;
    bool quiet = false;  // changes nothing: the link goes to stdout, errors to stderr
};

inline constexpr const char* kDefaultLinkBase = "index.html";

// Where `base` cannot start a link: what is wrong with it, else empty.
std::string BadLinkBase(const std::string& base);

// `bytes` in base64url (RFC 4648 section 5), without padding.
std::string Base64Url(const std::string& bytes);

int RunShare(const ShareOptions& options);

}  // namespace flyover
