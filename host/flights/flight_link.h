// Flight links: a flight carried whole in the web page's address, so that it
// can be sent as a link rather than as a file:
//
//   BASE#v=1&seed=N&f=DATA
//
// v is the format's version (kFlightLinkVersion); a page meeting another one
// says so rather than fly something else. seed is the seed the flight was
// flown on. DATA is the flight's steps as a flight script in its shortest
// form, FlightLinkText's: one line per run of equal steps ("idle *700"), the
// start marker where it is, no comments and no seed header; then raw deflate
// (RFC 1951, no zlib or gzip wrapper) and base64url without padding (RFC
// 4648 section 5), so that it needs no escaping in an address. The page
// decodes it with the browser's DecompressionStream("deflate-raw") and reads
// the text with the same reader as any flight script.
//
// Runs are what make links short: a keyboard flight holds each input for a
// stretch, a few hundred steps are a dozen lines and the link a few hundred
// characters. A flight steered with the mouse changes its inputs nearly
// every step, so its link grows with its length.
//
// The text is built here, for flyover share and the page alike; deflating
// and encoding are left to each (zlib natively, the browser's streams in the
// page), since the page's build has no zlib.
#pragma once

#include <cstdint>
#include <string>

#include "flights/flight_history.h"
#include "flights/flight_script.h"

namespace flyover {

inline constexpr int kFlightLinkVersion = 1;

// The steps of `history` as a link carries them, with the start marker before
// step `startAt` (none when negative).
std::string FlightLinkText(const FlightHistory& history, std::int64_t startAt);

// Reads `script` from where it stands (past its seed header, if that was
// read) to its end, and gives its steps as FlightLinkText does. False with
// `error` at its first bad line.
bool CompactFlightScript(FlightScriptReader& script, std::string& text, std::string& error);

// "#v=1&seed=N&f=" followed by `data`, the deflated text in base64url.
std::string FlightLinkFragment(std::uint32_t seed, const std::string& data);

}  // namespace flyover
