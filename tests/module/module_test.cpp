#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/random.h"
#include "module/terrain_view.h"
#include "terrainview/get_class.h"
#include "tests/module/fake_host.h"

// GCC pairs the replaced operators with malloc/free by name and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every allocation of this program goes through here, so a test can count
// what the module holds and make the n-th request fail. The nothrow forms are
// defined in terms of the throwing ones, as the standard library's are, so a
// failure reaches the module as bad_alloc caught inside nothrow new.
namespace {
long liveAllocations = 0;
long requests = 0;
long failAt = 0;  // 0: never
}  // namespace

void* operator new(std::size_t size) {
    ++requests;
    if (failAt != 0 && requests == failAt) {
        throw std::bad_alloc();
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    ++liveAllocations;
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept {
    if (p != nullptr) {
        --liveAllocations;
        std::free(p);
    }
}
void operator delete[](void* p) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    operator delete(p);
}

namespace tv {
namespace {

// The members a host reads, in the order of the 32-bit boundary: each at the
// end of the one before, at its natural alignment. On 32-bit platforms every
// one is a 4-byte word and the absolute offsets are the boundary's own
// (terrainview/view_state.h); elsewhere pointers are wider, so the
// order and the packing are what is checked, which still catches two members
// swapped or one inserted.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
struct MemberPlace {
    const char* name;
    std::size_t offset, size, offset32;
};
#define TV_MEMBER(cls, member, at32)                              \
    MemberPlace {                                                 \
#member, offsetof(cls, member), sizeof(cls::member), at32 \
    }
const MemberPlace kMemberOrder[] = {
    TV_MEMBER(TerrainView, stamp, 4),        TV_MEMBER(TerrainView, frame, 8),
    TV_MEMBER(TerrainView, extra, 12),       TV_MEMBER(TerrainView, parameter, 16),
    TV_MEMBER(TerrainView, ready, 20),       TV_MEMBER(TerrainView, speed, 24),
    TV_MEMBER(TerrainView, turnRate, 28),    TV_MEMBER(TerrainView, heading, 32),
    TV_MEMBER(TerrainView, thrust, 36),      TV_MEMBER(TerrainView, posX, 40),
    TV_MEMBER(TerrainView, posY, 44),        TV_MEMBER(TerrainView, frameSize, 48),
    TV_MEMBER(TerrainView, frameStart, 52),  TV_MEMBER(TerrainView, columnTop, 56),
    TV_MEMBER(TerrainView, columnShade, 60), TV_MEMBER(TerrainView, heightMap, 64),
    TV_MEMBER(TerrainView, shadeMap, 68),    TV_MEMBER(TerrainView, frameLast, 72),
    TV_MEMBER(TerrainView, paletteBase, 76),
};
#undef TV_MEMBER
#pragma GCC diagnostic pop

TEST(ModuleTest, MembersFollowInBoundaryOrder) {
    constexpr std::size_t kPointer = sizeof(void*);
    // Past the operation-table pointer.
    std::size_t end = kPointer;
    for (const MemberPlace& m : kMemberOrder) {
        SCOPED_TRACE(m.name);
        const std::string name = m.name;
        const bool pointer = name == "frame" || name == "frameStart" || name == "columnTop" ||
                             name == "columnShade" || name == "heightMap" || name == "shadeMap" ||
                             name == "frameLast";
        EXPECT_EQ(m.size, name == "ready" ? 1 : pointer ? kPointer : 4);
        const std::size_t align = m.size;
        EXPECT_EQ(m.offset, (end + align - 1) / align * align);
        if (kPointer == 4) {
            EXPECT_EQ(m.offset, m.offset32);
        }
        end = m.offset + m.size;
    }
}

// A view draws on the fastest path this build and processor support
// (render_test.cpp checks which that is).
TEST(ModuleTest, ViewDrawsOnTheFastestPath) {
    std::unique_ptr<ViewObject> view(GetClass());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(static_cast<TerrainView*>(view.get())->drawPath, FastestDrawPath());
}

TEST(ModuleTest, FreshObjectShowsBaseMembers) {
    std::unique_ptr<ViewObject> view(GetClass());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->stamp, 0x0F0F0F0Fu);
    EXPECT_EQ(view->frame, nullptr);
    EXPECT_EQ(view->extra, 0u);
    EXPECT_EQ(view->parameter, 0);
    EXPECT_EQ(view->ready, 0);
    std::vector<std::uint8_t> frame(kFrameBytes);
    view->Start(frame.data());
    EXPECT_EQ(view->ready, 1);
    EXPECT_EQ(view->frame, nullptr);
    view->SetParameter(-7);
    EXPECT_EQ(view->parameter, -7);
}

// The palette band is the first draw after seeding, mod 4, times 64; the
// draws for seeds 1 and 0 are 41 and 38.
TEST(ModuleTest, PaletteBandFollowsSeed) {
    struct Case {
        std::uint32_t seed;
        std::int32_t band;
    };
    for (const Case c : {Case{1, 64}, Case{0, 128}, Case{0x80000001u, 64}}) {
        SCOPED_TRACE(c.seed);
        test::SetClock(c.seed);
        std::unique_ptr<TerrainView> view(static_cast<TerrainView*>(GetClass()));
        EXPECT_EQ(view->paletteBase, c.band);
    }
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        test::SetClock(seed * 7919u);
        std::unique_ptr<TerrainView> view(static_cast<TerrainView*>(GetClass()));
        EXPECT_EQ(view->paletteBase % 64, 0);
        EXPECT_LE(view->paletteBase, 192);
    }
}

TEST(ModuleTest, StartAgainBuildsNewLandscapeAndRestsCamera) {
    test::SetClock(42);
    std::unique_ptr<TerrainView> view(static_cast<TerrainView*>(GetClass()));
    std::vector<std::uint8_t> frame(kFrameBytes);
    view->Start(frame.data());
    const std::vector<std::uint8_t> first(view->heightMap, view->heightMap + 65536);
    view->speed = 5000.0f;
    view->turnRate = 0.25f;
    view->thrust = 1.0f;
    view->Step(100, 100);
    view->Step(0, 0);
    ASSERT_NE(view->posX, 0);
    view->Start(frame.data());
    EXPECT_NE(std::memcmp(first.data(), view->heightMap, 65536), 0);
    EXPECT_EQ(view->posX, 0);
    EXPECT_EQ(view->posY, 0);
    EXPECT_EQ(view->heading, 0.0f);
    EXPECT_EQ(view->speed, 0.0f);
    EXPECT_EQ(view->turnRate, 0.0f);
    EXPECT_EQ(view->thrust, 4096.0f);
    EXPECT_EQ(view->frameStart, frame.data());
    EXPECT_EQ(view->frameLast, frame.data() + 63999);
    EXPECT_EQ(view->frameSize, 64000);
}

TEST(ModuleTest, DeletingReleasesEveryBuffer) {
    const long before = liveAllocations;
    ViewObject* unstarted = GetClass();
    ASSERT_NE(unstarted, nullptr);
    EXPECT_EQ(liveAllocations - before, 7);  // the object, its four arrays, corner map, scratch
    delete unstarted;
    EXPECT_EQ(liveAllocations, before);

    std::vector<std::uint8_t> frame(kFrameBytes);
    const long withFrame = liveAllocations;
    ViewObject* started = GetClass();
    started->Start(frame.data());
    started->Render();
    started->StepIdle();
    EXPECT_EQ(liveAllocations - withFrame, 7);  // nothing allocated after construction
    delete started;
    EXPECT_EQ(liveAllocations, withFrame);
}

// Whichever request fails, GetClass gives null, keeps nothing and lets no
// exception out; when the object itself cannot be had (the first request),
// or any of its buffers, the random source is left as it was.
TEST(ModuleTest, AllocationFailureAtEveryRequestReturnsNull) {
    for (long n = 1; n <= 7; ++n) {
        SCOPED_TRACE(n);
        SeedRandom(0);
        test::SetClock(1);
        const long before = liveAllocations;
        requests = 0;
        failAt = n;
        ViewObject* view = GetClass();
        failAt = 0;
        EXPECT_EQ(view, nullptr);
        EXPECT_EQ(liveAllocations, before);
        EXPECT_EQ(NextRandom(), 38);  // still the sequence of seed 0
    }
    requests = 0;
    failAt = 8;
    std::unique_ptr<ViewObject> view(GetClass());
    failAt = 0;
    EXPECT_NE(view, nullptr);
}

TEST(ModuleTest, StepIdleIsStepWithNoInput) {
    std::vector<std::uint8_t> frame(kFrameBytes);
    test::SetClock(9);
    std::unique_ptr<TerrainView> a(static_cast<TerrainView*>(GetClass()));
    a->Start(frame.data());
    test::SetClock(9);
    std::unique_ptr<TerrainView> b(static_cast<TerrainView*>(GetClass()));
    b->Start(frame.data());
    for (TerrainView* v : {a.get(), b.get()}) {
        v->speed = 3000.5f;
        v->turnRate = 0.01f;
        v->heading = 1.0f;
    }
    test::HoldKeys("RU");
    for (int i = 0; i < 10; ++i) {
        a->StepIdle();
        b->Step(0, 0);
    }
    test::HoldKeys("");
    EXPECT_EQ(a->posX, b->posX);
    EXPECT_EQ(a->posY, b->posY);
    EXPECT_EQ(a->heading, b->heading);
    EXPECT_EQ(a->speed, b->speed);
    EXPECT_EQ(a->turnRate, b->turnRate);
}

// StepIdle goes through the operation table, so a further override of Step
// is the one reached.
#if TV_VIEW_TABLE
// With the explicit table an override is a table whose Step slot differs.
TEST(ModuleTest, StepIdleReachesOverride) {
    static int calls = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"  // thiscall on a static member, see view_table.h
    struct Counting {
        static void TV_THISCALL Step(ViewObject*, std::int32_t, std::int32_t) { ++calls; }
    };
#pragma GCC diagnostic pop
    TerrainView view;
    ViewTable overridden = *view.table;
    overridden.step = &Counting::Step;
    view.table = &overridden;
    view.StepIdle();
    EXPECT_EQ(calls, 1);
}

// A host built with the platform's compiler reads the word before the table
// as the object's type information; the module has none to give, so it is 0
// (a host's type query then fails cleanly instead of reading at random).
TEST(ModuleTest, WordBeforeTheTableIsZero) {
    const std::unique_ptr<ViewObject> view(GetClass());
    ASSERT_NE(view, nullptr);
    // The word's address as such a host finds it: by address arithmetic,
    // outside the table object itself.
    const std::uintptr_t word = reinterpret_cast<std::uintptr_t>(view->table) - sizeof(void*);
    EXPECT_EQ(*reinterpret_cast<const void* const*>(word), nullptr);
}

// Slot 0 with flags 0 destroys the view, releasing its buffers, and keeps
// the object's storage, which stays the caller's to free; with flags 1 it
// frees that too. Either way it returns the object's address.
TEST(ModuleTest, DestroySlotFreesStorageOnlyWithFlagOne) {
    for (const std::uint32_t flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        const long before = liveAllocations;
        ViewObject* view = GetClass();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->table->destroy(view, flags), view);
        if (flags == 0) {
            EXPECT_EQ(liveAllocations - before, 1);  // the object alone
            ::operator delete(static_cast<void*>(view));
        }
        EXPECT_EQ(liveAllocations, before);
    }
}
#else
TEST(ModuleTest, StepIdleReachesOverride) {
    struct Counting : TerrainView {
        int calls = 0;
        void Step(std::int32_t, std::int32_t) override { ++calls; }
    };
    Counting view;
    view.StepIdle();
    EXPECT_EQ(view.calls, 1);
}
#endif

TEST(ModuleTest, ParameterAndNotifyChangeNoFrame) {
    std::vector<std::uint8_t> plain(kFrameBytes), poked(kFrameBytes);
    test::SetClock(77);
    std::unique_ptr<ViewObject> a(GetClass());
    a->Start(plain.data());
    test::SetClock(77);
    std::unique_ptr<ViewObject> b(GetClass());
    b->Start(poked.data());
    // The two objects share the random source, so render them in lockstep.
    for (int i = 0; i < 5; ++i) {
        b->SetParameter(i * 1000 - 3);
        b->Notify();
        SeedRandom(1000u + static_cast<std::uint32_t>(i));
        a->Render();
        SeedRandom(1000u + static_cast<std::uint32_t>(i));
        b->Render();
        EXPECT_EQ(plain, poked);
        a->Step(100, 20000);
        b->Step(100, 20000);
    }
}

// Before Start there is no frame buffer: Render writes nothing, draws
// nothing from the random source, and Step leaves a camera at rest.
TEST(ModuleTest, UnstartedViewIsHarmless) {
    std::unique_ptr<TerrainView> view(static_cast<TerrainView*>(GetClass()));
    SeedRandom(0);
    view->Render();
    view->StepIdle();
    view->Step(0, 0);
    EXPECT_EQ(NextRandom(), 38);
    EXPECT_EQ(view->posX, 0);
    EXPECT_EQ(view->posY, 0);
    EXPECT_EQ(view->speed, 0.0f);

    // A null frame address is no frame buffer either.
    view->Start(nullptr);
    SeedRandom(0);
    view->Render();
    EXPECT_EQ(NextRandom(), 38);
    EXPECT_EQ(view->ready, 1);
}

}  // namespace
}  // namespace tv
