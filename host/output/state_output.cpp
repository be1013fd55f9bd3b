// The flight state of a recording: where the camera was after the last step.
#include "output/recording_output.h"
#include "output/state_writer.h"

namespace flyover {
namespace {

class StateOutput : public RecordingOutput {
  public:
    using RecordingOutput::RecordingOutput;

    bool Finish(const RecordingEnd& end, std::string& error) override {
        if (!WriteFlightState(file_.Sink(), ReadFlightState(*end.view))) {
            error = file_.writeError();
            return false;
        }
        return true;
    }

  protected:
    std::string Contents(std::int64_t /*frames*/) const override {
        return "the flight state after the last step";
    }
};

}  // namespace

std::unique_ptr<RecordingOutput> NewStateOutput(std::string path) {
    return std::make_unique<StateOutput>(std::move(path));
}

}  // namespace flyover
