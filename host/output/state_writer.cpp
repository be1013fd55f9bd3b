#include "output/state_writer.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace flyover {
namespace {

// std::to_chars, not printf: the C run-times differ in how they spell hex
// floats, while the C++ library's conversions are its own code everywhere.
template <class T, class... Format>
std::string ToChars(T value, Format... format) {
    char text[64];
    const std::to_chars_result result = std::to_chars(text, text + sizeof text, value, format...);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

std::string Line(const char* name, const std::string& value) {
    return std::string(name) + " " + value + "\n";
}

}  // namespace

std::string FormatStateFloat(float value) {
    if (std::isnan(value)) {
        return "nan (nan)";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-inf (-inf)" : "inf (inf)";
    }
    // Widened to double first, so that a subnormal float is written
    // normalised, as %a writes it.
    const double wide = value;
    const std::string hex = ToChars(std::fabs(wide), std::chars_format::hex);
    return (std::signbit(value) ? "-0x" : "0x") + hex + " (" + ToChars(value) + ")";
}

std::string FormatFlightState(const FlightState& state) {
    return Line("posX", std::to_string(state.posX)) + Line("posY", std::to_string(state.posY)) +
           Line("heading", FormatStateFloat(state.heading)) +
           Line("turnRate", FormatStateFloat(state.turnRate)) +
           Line("speed", FormatStateFloat(state.speed)) +
           Line("thrust", FormatStateFloat(state.thrust)) +
           Line("paletteBase", std::to_string(state.paletteBase));
}

bool WriteFlightState(ByteSink sink, const FlightState& state) {
    const std::string text = FormatFlightState(state);
    return sink.Write(text.data(), text.size());
}

}  // namespace flyover
