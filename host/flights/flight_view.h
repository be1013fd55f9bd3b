// FlightView: one view of the module on its frame buffer, driven a step at a
// time, whoever made the view (flyover through its module loader, the web
// page by linking the module in).
//
// Rebuild replaces the view with a new one whose construction sees the
// calendar time `seed` (through the host hook, loader/host_hooks.h) and
// starts it on the same frame buffer. Then per frame: Render, use frame(),
// Step with that frame's inputs; the keys of a step are held for the module
// exactly during its Step, and a new-landscape step is a Restart: Start
// again, a new landscape from the continuing random sequence, the camera back
// at rest. frame() is the 64000-byte frame buffer (320 x 200 palette indices,
// bottom-up, picture/frame_image.h), valid for the FlightView's life; Step
// never draws, so after Render it holds that frame until the next Render.
// All on one thread. No file, no thread, no system call: the web page
// compiles it as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "flights/flight_script.h"
#include "terrainview/frame.h"
#include "terrainview/view_object.h"

namespace flyover {

// What a flight is flown on: a frame drawn, a step taken.
class FlightDriver {
  public:
    virtual ~FlightDriver() = default;
    virtual void Render() = 0;
    virtual void Step(const FlightStep& step) = 0;
};

class FlightView final : public FlightDriver {
  public:
    FlightView() = default;
    FlightView(const FlightView&) = delete;
    FlightView& operator=(const FlightView&) = delete;
    ~FlightView() override = default;

    // The view that `make` returns (null: none, and false), built while the
    // module sees the calendar time `seed`, started on the frame buffer. The
    // old view is deleted first.
    bool Rebuild(std::uint32_t seed, const std::function<tv::ViewObject*()>& make);

    // Deletes the view: none is built until the next Rebuild.
    void Drop() { view_.reset(); }

    void Render() override;
    void Step(const FlightStep& step) override;
    void Restart();

    bool built() const { return view_ != nullptr; }
    const std::uint8_t* frame() const { return frame_.data(); }
    // The calendar time that the view's construction saw.
    std::uint32_t seed() const { return seed_; }
    tv::ViewObject& view() { return *view_; }

  private:
    struct ViewDeleter {
        void operator()(tv::ViewObject* view) const { delete view; }
    };

    std::vector<std::uint8_t> frame_ = std::vector<std::uint8_t>(tv::kFrameBytes);
    std::unique_ptr<tv::ViewObject, ViewDeleter> view_;
    std::uint32_t seed_ = 0;
};

}  // namespace flyover
