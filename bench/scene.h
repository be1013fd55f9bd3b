// The landscapes and camera states that the benchmarks and the instruction
// counter fly, for the module and for the frozen plain renderer side by side.
//
// A Scene owns one module view (a TerrainView, as GetClass makes it) and one
// plain view with buffers of its own (frame 64000 bytes, 320 + 320 column
// values, two 65536-byte maps), both built from the same seed, so that both
// draw the same landscape. Camera states are chosen from that landscape:
// low (in its deepest valley), high (on its highest peak) and turning (over
// middling ground, the heading moving on every frame).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/baseline/plain_renderer.h"
#include "module/terrain_view.h"

namespace tv::bench {

enum class Side { kModule, kBaseline };
enum class CameraState { kLow, kHigh, kTurning };

const char* SideName(Side side);
const char* CameraName(CameraState camera);

class Scene {
  public:
    explicit Scene(std::uint32_t seed);

    // Puts both cameras at the state's place, at rest.
    void Place(CameraState camera);
    // Sets both cameras gliding and turning, for whole flights.
    void SetMotion(float speed, float turnRate);

    // One frame or one flight step of one side. Turning moves the heading of
    // the camera before each frame, as a turning flight would.
    void Render(Side side);
    void Step(Side side, std::int32_t turnInput, std::int32_t speedInput);
    void BuildTerrain(Side side);
    // The 82 depth lines of a frame through each side's depth-line drawer
    // alone, from fresh column state: the baseline's straight into the frame
    // without the clear, the module's as its frames draw them (through the
    // column scratch on the SIMD lanes, then the write-out of the whole
    // frame), without the eye level, the end points and the shade cell.
    void DrawDepthLines(Side side);

    // Forces the module onto one draw path (render/draw_path.h).
    void UsePath(DrawPath path) { view_->drawPath = path; }

    TerrainView& View() { return *view_; }
    const std::uint8_t* Frame(Side side) const {
        return side == Side::kModule ? viewFrame_.data() : plainFrame_.data();
    }

  private:
    std::unique_ptr<TerrainView> view_;
    std::vector<std::uint8_t> viewFrame_;
    std::vector<std::uint8_t> plainFrame_;
    std::vector<std::int32_t> top_;
    std::vector<std::int32_t> shade_;
    std::vector<std::uint8_t> height_;
    std::vector<std::uint8_t> shadeMap_;
    baseline::PlainView plain_{};
    baseline::PlainFlight flight_{};
    bool turning_ = false;
    // The depth lines of the placed camera: x0, y0, x1, y1, eye level, scale.
    std::array<std::array<std::int32_t, 6>, 82> lines_{};
};

}  // namespace tv::bench
