// FlightSession: the module loaded, and one view of it (flights/flight_view.h:
// its frame buffer, Render, Step and Restart).
//
// Open loads the module (host/loader/module_loader.h), makes the construction see
// the calendar time `seed` (or the real clock's time, fixed at Open, when no
// seed is given), obtains a view from GetClass and starts it on the session's
// frame buffer. Rebuild replaces the view with a new one whose construction
// sees `seed`, started on the same frame buffer: the state of a fresh Open
// with that seed, without loading the module again. All on one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "flights/flight_script.h"
#include "flights/flight_view.h"
#include "loader/module_loader.h"
#include "terrainview/view_object.h"

namespace flyover {

class FlightSession final : public FlightDriver {
  public:
    FlightSession() = default;
    FlightSession(const FlightSession&) = delete;
    FlightSession& operator=(const FlightSession&) = delete;
    ~FlightSession() override = default;

    // False with `error` (one line naming the module) when the module cannot
    // be loaded or gives no view.
    bool Open(const std::optional<std::string>& modulePath, std::optional<std::uint32_t> seed,
              std::string& error);

    void Render() override { view_.Render(); }
    void Step(const FlightStep& step) override { view_.Step(step); }
    void Restart() { view_.Restart(); }
    // False with `error` when GetClass gives no view; the session then has
    // none and must not be driven further.
    bool Rebuild(std::uint32_t seed, std::string& error);

    const std::uint8_t* frame() const { return view_.frame(); }
    // The calendar time that the view's construction saw.
    std::uint32_t seed() const { return view_.seed(); }
    tv::ViewObject& view() { return view_.view(); }
    // Whether the view's members past ViewObject's may be read
    // (ReadFlightState): only a view from the module built with this flyover
    // is known to have them (see loader/module_loader.h).
    bool viewStateReadable() const { return library_.builtModule(); }
    const std::string& modulePath() const { return library_.path(); }

  private:
    // Declared first, destroyed last: the view's code lives in the library.
    ModuleLibrary library_;
    FlightView view_;
};

}  // namespace flyover
