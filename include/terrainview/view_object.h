// ViewObject: the view interface that the host compiles against.
//
// The host obtains one from GetClass (terrainview/get_class.h) and drives it through
// the operation table, in this slot order: destructor, SetParameter, Render,
// Step, StepIdle, Start, Notify. All calls come from one thread. The host owns
// the object and deletes it (`delete view`) through the destructor's slot.
//
// After the operation-table pointer come the base members stamp, frame,
// extra, parameter and ready, part of the boundary: their layout, with their
// offsets, is written in terrainview/view_state.h (TerrainViewLayout), which
// checks this class against it.
// On 32-bit Windows the operation table is the platform's own seven-slot
// layout, spelled out in terrainview/view_table.h, and ViewObject is the class
// declared there, which calls through it; elsewhere it is the abstract class
// below, in the platform's C++ ABI. Either way a host writes view->Render()
// and `delete view` (on 32-bit Windows from C++20 on; DeleteView(view) and
// ViewDeleter work in every build and standard).
// The frame buffer given to Start is laid out as terrainview/frame.h says.
#pragma once

#include <cstdint>

#include "terrainview/frame.h"

#if defined(_WIN32) && defined(__i386__)
#include "terrainview/view_table.h"
// The view's operations reached through the explicit table.
#define TV_VIEW_TABLE 1
// What a view class writes after an operation it provides: an override of
// the abstract class, or, with the explicit table, a plain function that the
// class's table calls.
#define TV_VIEW_OPERATION
#else
#define TV_VIEW_TABLE 0
#define TV_VIEW_OPERATION override
#endif

namespace tv {

#if !TV_VIEW_TABLE
class ViewObject {
  public:
    ViewObject() = default;
    ViewObject(const ViewObject&) = delete;
    ViewObject& operator=(const ViewObject&) = delete;

    virtual ~ViewObject() = default;
    virtual void SetParameter(std::int32_t value) { parameter = value; }
    virtual void Render() = 0;
    virtual void Step(std::int32_t turnInput, std::int32_t speedInput) = 0;
    virtual void StepIdle() = 0;
    virtual void Start(std::uint8_t* frameAddress) { frame = frameAddress; }
    virtual void Notify() {}

    std::uint32_t stamp = 0x0F0F0F0Fu;
    std::uint8_t* frame = nullptr;
    std::uint32_t extra = 0;
    std::int32_t parameter = 0;
    std::uint8_t ready = 0;
};

inline void DeleteView(ViewObject* view) {
    delete view;
}
#endif

// For std::unique_ptr<ViewObject, ViewDeleter>.
struct ViewDeleter {
    void operator()(ViewObject* view) const { DeleteView(view); }
};

}  // namespace tv
