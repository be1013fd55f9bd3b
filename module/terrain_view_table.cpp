// The operation table of every TerrainView in the 32-bit Windows build
// (terrainview/view_table.h): seven __thiscall functions that turn the object's
// address back into the TerrainView it is and call its operation, preceded by
// the type-information word, 0.
#include <cstddef>
#include <cstdint>
#include <new>

#include "module/terrain_view.h"

#if TV_VIEW_TABLE

namespace tv {
namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"  // thiscall on plain functions, see view_table.h

// Every object that carries this table was made as a TerrainView.
TerrainView* AsTerrainView(ViewObject* self) {
    return static_cast<TerrainView*>(self);
}

ViewObject* TV_THISCALL Destroy(ViewObject* self, std::uint32_t flags) {
    TerrainView* view = AsTerrainView(self);
    view->~TerrainView();
    if ((flags & kDestroyFrees) != 0) {
        // GetClass obtained the storage with the global operator new.
        ::operator delete(static_cast<void*>(view));
    }
    return self;
}

void TV_THISCALL SetParameter(ViewObject* self, std::int32_t value) {
    self->parameter = value;
}

void TV_THISCALL Render(ViewObject* self) {
    AsTerrainView(self)->Render();
}

void TV_THISCALL Step(ViewObject* self, std::int32_t turnInput, std::int32_t speedInput) {
    AsTerrainView(self)->Step(turnInput, speedInput);
}

void TV_THISCALL StepIdle(ViewObject* self) {
    AsTerrainView(self)->StepIdle();
}

void TV_THISCALL Start(ViewObject* self, std::uint8_t* frameAddress) {
    AsTerrainView(self)->Start(frameAddress);
}

void TV_THISCALL Notify(ViewObject* /*self*/) {}

#pragma GCC diagnostic pop

// A host built with the platform's compiler looks for a polymorphic object's
// type information in the word before its table. There is none to give (it
// would have to be that compiler's run-time's own), so the word is 0: type
// queries on the object are documented as not supported.
struct TableWithTypeWord {
    const void* typeInformation;
    ViewTable operations;
};
static_assert(offsetof(TableWithTypeWord, operations) == sizeof(void*));

constexpr TableWithTypeWord kTerrainViewTable = {
    nullptr, {&Destroy, &SetParameter, &Render, &Step, &StepIdle, &Start, &Notify}};

}  // namespace

const ViewTable* TerrainViewTable() {
    return &kTerrainViewTable.operations;
}

}  // namespace tv

#endif
