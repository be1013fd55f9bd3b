// FlightSession: one view of the module, its frame buffer and its inputs.
//
// Open loads the module (host/loader/module_loader.h), makes the construction see
// the calendar time `seed` (or the real clock's time, fixed at Open, when no
// seed is given), obtains a view from GetClass and starts it on the session's
// frame buffer. Then per frame: Render, use frame(), Step with that frame's
// inputs; the keys of a step are held for the module exactly during its Step,
// and a new-landscape step is a Restart.
// Restart calls Start again: a new landscape from the continuing random
// sequence, the camera back at rest. Rebuild replaces the view with a new one
// whose construction sees `seed`, started on the same frame buffer: the state
// of a fresh Open with that seed, without loading the module again. All on
// one thread.
//
// frame() is the 64000-byte frame buffer (320 x 200 palette indices,
// bottom-up, see host/picture/frame_image.h), valid for the session's life; Step
// never draws, so after Render it holds that frame until the next Render.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flights/flight_script.h"
#include "loader/module_loader.h"
#include "terrainview/view_object.h"

namespace flyover {

class FlightSession {
  public:
    FlightSession() = default;
    FlightSession(const FlightSession&) = delete;
    FlightSession& operator=(const FlightSession&) = delete;
    ~FlightSession();

    // False with `error` (one line naming the module) when the module cannot
    // be loaded or gives no view.
    bool Open(const std::optional<std::string>& modulePath, std::optional<std::uint32_t> seed,
              std::string& error);

    void Render();
    void Step(const FlightStep& step);
    void Restart();
    // False with `error` when GetClass gives no view; the session then has
    // none and must not be driven further.
    bool Rebuild(std::uint32_t seed, std::string& error);

    const std::uint8_t* frame() const { return frame_.data(); }
    // The calendar time that the view's construction saw.
    std::uint32_t seed() const { return seed_; }
    tv::ViewObject& view() { return *view_; }
    // Whether the view's members past ViewObject's may be read
    // (ReadFlightState): only a view from the module built with this flyover
    // is known to have them (see loader/module_loader.h).
    bool viewStateReadable() const { return library_.builtModule(); }
    const std::string& modulePath() const { return library_.path(); }

  private:
    struct ViewDeleter {
        void operator()(tv::ViewObject* view) const { delete view; }
    };

    // Declared first, destroyed last: the view's code lives in the library.
    ModuleLibrary library_;
    std::vector<std::uint8_t> frame_ = std::vector<std::uint8_t>(tv::kFrameBytes);
    std::unique_ptr<tv::ViewObject, ViewDeleter> view_;
    std::uint32_t seed_ = 0;
};

}  // namespace flyover
