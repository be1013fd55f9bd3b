/*
 * Drives one view at a time on a frame buffer that outlives it; Rebuild must have succeeded before
 * Render, Step or Restart, which use the view directly.
 */
#include "flights/flight_view.h"

#include "loader/host_hooks.h"

namespace flyover {

bool FlightView::Rebuild(std::uint32_t seed, const std::function<tv::ViewObject*()>& make) {
    view_.reset();
    seed_ = seed;
    // Time and keys are set before make() runs, so that construction sees this seed and no held
    // keys.
    SetConstructionTime(seed_);
    SetHeldKeys({});
    view_.reset(make());
    if (view_ == nullptr) {
        return false;
    }
    view_->Start(frame_.data());
    return true;
}

void FlightView::Render() {
    view_->Render();
}

void FlightView::Step(const FlightStep& step) {
    if (step.newLandscape) {
        Restart();
        return;
    }
    if (step.idle) {
        SetHeldKeys({});
        view_->StepIdle();
        return;
    }
    SetHeldKeys(step.keys);
    view_->Step(step.turn, step.speed);
    SetHeldKeys({});
}

void FlightView::Restart() {
    view_->Start(frame_.data());
}

}  // namespace flyover
