// FlightHistory: every step that a view has taken since it was built, so that
// a flight can be saved from any moment of it.
//
// Each landscape and each frame's shading depend on everything the view did
// before (Start and Render move the shared random sequence on), so a replay
// from the middle of a session must fly the whole session again. The history
// keeps the steps, new landscapes among them (FlightStep::newLandscape), as
// runs of equal steps: a held key, a long glide or an idle stretch costs one
// run, and no step costs more than one. Positions count steps from 0, the
// first step after the view was built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "flights/flight_script.h"

namespace flyover {

class FlightHistory {
  public:
    // Where a walk through the history stands: the step at `step`, inside
    // run `run`.
    struct Cursor {
        std::size_t run = 0;
        std::int64_t within = 0;
        std::int64_t step = 0;
    };

    void Clear();
    // `step` taken `times` (at least 1) times over.
    void Add(const FlightStep& step, std::int64_t times = 1);

    // The step at `cursor` and the cursor moved past it; false at the end.
    bool Next(Cursor& cursor, FlightStep& step) const;

    // Every step in script lines, a line per run ("*N" for more than one
    // step; a run split where it passes "*N"'s largest N), with the start
    // marker before step `startAt` (0 ... steps(); steps() puts it after
    // the last step; a negative one writes none).
    bool Write(FlightScriptWriter& writer, std::int64_t startAt) const;

    std::int64_t steps() const { return steps_; }
    std::size_t runs() const { return runs_.size(); }

  private:
    struct Run {
        FlightStep step;
        std::int64_t count = 0;
    };
    std::vector<Run> runs_;
    std::int64_t steps_ = 0;
};

}  // namespace flyover
