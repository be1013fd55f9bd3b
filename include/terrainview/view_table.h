// ViewTable: the view object as a 32-bit Windows host sees it, and the
// ViewObject that calls through it.
//
// On 32-bit Windows the object that GetClass returns is laid out the way the
// platform's own C++ compiler lays out a class with virtual functions, single
// inheritance and no virtual base, so that a host built with that compiler,
// declaring ViewObject as an abstract class, drives it as its own:
//   offset 0   table      address of the seven-slot operation table below
//   then       the base members, as terrainview/view_state.h lays them out
//              (stamp at 4 ... ready at 20), where the class is checked
// Every slot is called __thiscall: `this` in ECX, the arguments on the stack
// from right to left, popped by the callee. The word before slot 0 is where
// that compiler's run-time looks for type information; it is 0: dynamic_cast
// and typeid on the object are not supported.
//   slot 0  destroy(flags)      destructor, deleting form: destroys the view;
//                               bit 0 of flags set: then frees its storage
//                               with the module's allocator. Returns `this`.
//   slot 1  SetParameter(int32)
//   slot 2  Render()
//   slot 3  Step(int32 turnInput, int32 speedInput)
//   slot 4  StepIdle()
//   slot 5  Start(uint8* frame)
//   slot 6  Notify()
//
// This header is that layout for hosts (and the module) built with mingw-w64
// g++, whose own C++ layout differs: ViewObject here is an ordinary class
// whose first member is the table's address, and whose operations call
// through the table. `delete view` calls slot 0 with flags 1 (through a
// destroying operator delete, a C++20 feature), so std::unique_ptr<ViewObject>
// works as elsewhere; `view->table->destroy(view, 0)` destroys without
// freeing. Before C++20 `delete view` does not compile (the destructor is not
// public): DeleteView(view), or std::unique_ptr<ViewObject, ViewDeleter>,
// which work in every standard, delete it instead.
// terrainview/view_object.h includes it in 32-bit Windows builds; elsewhere this
// header declares nothing.
#pragma once

#if defined(_WIN32) && defined(__i386__)

#include <cstddef>
#include <cstdint>
#include <new>

#define TV_THISCALL __attribute__((thiscall))

namespace tv {

class ViewObject;

// The calling convention of member functions, given to plain function
// pointers: a GCC extension that -Wpedantic reports, and the point here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
struct ViewTable {
    ViewObject*(TV_THISCALL* destroy)(ViewObject* self, std::uint32_t flags);
    void(TV_THISCALL* setParameter)(ViewObject* self, std::int32_t value);
    void(TV_THISCALL* render)(ViewObject* self);
    void(TV_THISCALL* step)(ViewObject* self, std::int32_t turnInput, std::int32_t speedInput);
    void(TV_THISCALL* stepIdle)(ViewObject* self);
    void(TV_THISCALL* start)(ViewObject* self, std::uint8_t* frameAddress);
    void(TV_THISCALL* notify)(ViewObject* self);
};
#pragma GCC diagnostic pop

// Bit 0 of slot 0's flags: free the storage after destroying.
inline constexpr std::uint32_t kDestroyFrees = 1;

class ViewObject {
  public:
    ViewObject(const ViewObject&) = delete;
    ViewObject& operator=(const ViewObject&) = delete;

#if defined(__cpp_impl_destroying_delete) && __cpp_impl_destroying_delete >= 201806L
    // `delete view`: slot 0 destroys the whole view and frees it, in the
    // module, whatever class the pointer names.
    void operator delete(ViewObject* view, std::destroying_delete_t) {
        if (view != nullptr) {
            view->table->destroy(view, kDestroyFrees);
        }
    }
#endif

    void SetParameter(std::int32_t value) {
        table->setParameter(this, value);
    }
    void Render() {
        table->render(this);
    }
    void Step(std::int32_t turnInput, std::int32_t speedInput) {
        table->step(this, turnInput, speedInput);
    }
    void StepIdle() {
        table->stepIdle(this);
    }
    void Start(std::uint8_t* frameAddress) {
        table->start(this, frameAddress);
    }
    void Notify() {
        table->notify(this);
    }

    const ViewTable* table;
    std::uint32_t stamp = 0x0F0F0F0Fu;
    std::uint8_t* frame = nullptr;
    std::uint32_t extra = 0;
    std::int32_t parameter = 0;
    std::uint8_t ready = 0;

  protected:
    // Only the module makes views, each with its class's table.
    explicit ViewObject(const ViewTable* operations) : table(operations) {}
    ~ViewObject() = default;
};

// Deletes `view` through slot 0, as `delete view` does where the standard has
// destroying deletes.
inline void DeleteView(ViewObject* view) {
    if (view != nullptr) {
        view->table->destroy(view, kDestroyFrees);
    }
}

static_assert(sizeof(ViewTable) == 7 * 4);
static_assert(offsetof(ViewTable, notify) == 6 * 4);
static_assert(offsetof(ViewObject, table) == 0);

}  // namespace tv

#endif
