/*
 * Ties a view's life to the loaded module and builds each view through the library.
 */
#include "flights/flight_session.h"

#include "loader/host_hooks.h"

namespace flyover {

bool FlightSession::Open(const std::optional<std::string>& modulePath,
                         std::optional<std::uint32_t> seed, std::string& error) {
    // The old view goes first, while the library holding its code is still loaded.
    view_.Drop();
    if (!library_.Open(modulePath, error)) {
        return false;
    }
    return Rebuild(seed.value_or(RealCalendarSeconds()), error);
}

bool FlightSession::Rebuild(std::uint32_t seed, std::string& error) {
    return view_.Rebuild(seed, [&] { return library_.NewView(error); });
}

}  // namespace flyover
