#include "flights/flight_session.h"

#include "loader/host_hooks.h"

namespace flyover {

FlightSession::~FlightSession() {
    view_.reset();
}

bool FlightSession::Open(const std::optional<std::string>& modulePath,
                         std::optional<std::uint32_t> seed, std::string& error) {
    view_.reset();
    if (!library_.Open(modulePath, error)) {
        return false;
    }
    return Rebuild(seed.value_or(RealCalendarSeconds()), error);
}

bool FlightSession::Rebuild(std::uint32_t seed, std::string& error) {
    view_.reset();
    seed_ = seed;
    SetConstructionTime(seed_);
    SetHeldKeys({});
    view_.reset(library_.NewView(error));
    if (view_ == nullptr) {
        return false;
    }
    view_->Start(frame_.data());
    return true;
}

void FlightSession::Render() {
    view_->Render();
}

void FlightSession::Step(const FlightStep& step) {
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

void FlightSession::Restart() {
    view_->Start(frame_.data());
}

}  // namespace flyover
