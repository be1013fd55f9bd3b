/*
 * Flies terrain views and compares their frames and final state with fixed expectations. Each test
 * takes a factory and a draw path from its parameters, makes a view, hands it a frame buffer
 * through Start and reads that buffer after Render. One test replays a set flight against stored
 * hashes, with Step moving the view between frames; the other compares two views placed whole map
 * repeats apart. The clock and the held keys live outside the views, so the clock is set before a
 * view is made and the keys before a step.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "common/random.h"
#include "module/terrain_view.h"
#include "render/draw_path.h"
#include "terrainview/get_class.h"
#include "tests/module/fake_host.h"
#include "tests/module/frame_dump.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace tv {
namespace {

// 64-bit FNV-1a: the byte is xored in before the multiplication, which wraps modulo 2^64. Swapping
// the two would change the hashes and invalidate the stored ones. Empty input returns the starting
// value.
std::uint64_t Fnv1a(const std::uint8_t* bytes, std::size_t size) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    }
    return h;
}

// The same view, reached two ways: linked in, and loaded through the plug-in
// boundary from the shared library the host loads.
struct Factory {
    const char* name;
    // Gives null when the library or its symbol cannot be found; the tests assert on that before
    // they make a view.
    GetClassFn (*find)();
};

GetClassFn LinkedIn() {
    return &GetClass;
}

GetClassFn FromSharedLibrary() {
#if defined(_WIN32)
    static HMODULE handle = LoadLibraryA(TV_MODULE_PATH);
    if (handle == nullptr) {
        return nullptr;
    }
    const FARPROC symbol = GetProcAddress(handle, "GetClass");
#else
    // Loaded once per process and never closed, so function pointers and views from the library
    // stay valid. A failed load is remembered as null and not retried. RTLD_NOW makes an
    // unresolved symbol fail here instead of at a later call.
    static void* handle = dlopen(TV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    void* symbol = dlsym(handle, "GetClass");
#endif
    GetClassFn fn = nullptr;
    // The bits are copied because standard C++ does not guarantee a cast from an object pointer to
    // a function pointer. A missing symbol comes out as null.
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

struct DrawPathName {
    const char* name;
    DrawPath path;
};

// Test listings name the parameters, not their bytes.
void PrintTo(const Factory& factory, std::ostream* os) {
    *os << factory.name;
}
void PrintTo(const DrawPathName& path, std::ostream* os) {
    *os << path.name;
}

// Every way in, on every draw path: the independent model must be met by each
// path on its own, not only by the fastest one through the frozen baseline,
// which shares the random source and the trigonometry with the module.
class ReplayTest : public testing::TestWithParam<std::tuple<Factory, DrawPathName>> {
  protected:
    void SetUp() override {
        if (!DrawPathSupported(Path())) {
            GTEST_SKIP() << "this processor lacks the path";
        }
    }
    static const Factory& Way() { return std::get<0>(GetParam()); }
    static DrawPath Path() { return std::get<1>(GetParam()).path; }
    // A view from the factory, forced onto the path under test.
    static ViewObject* Make(GetClassFn getClass) {
        ViewObject* view = getClass();
        // Null is passed on, not written through. The caller owns the view, and has its path set
        // before Start.
        if (view != nullptr) {
            static_cast<TerrainView*>(view)->drawPath = Path();
        }
        return view;
    }
};

struct FlightStep {
    std::int32_t turn, speed;
    const char* keys;
};

// The flight of tests/cross/reference/terrainview_ref.py, and what the independent
// model computed for it from seed 1.
std::vector<FlightStep> ReferenceFlight() {
    // 3 + 4 + 2 + 3 + 4 = 16 steps, one for each stored hash. The test indexes the hashes by step,
    // so a change to one needs the same change to the other.
    std::vector<FlightStep> flight;
    flight.insert(flight.end(), 3, {0, 0, "U"});
    flight.insert(flight.end(), 4, {0, 0, "R"});
    flight.insert(flight.end(), 2, {5000, 0, ""});
    flight.insert(flight.end(), 3, {0, -2000000, "UL"});
    flight.insert(flight.end(), 4, {0, 0, ""});
    return flight;
}

const std::uint64_t kReferenceFrames[] = {
    0x85eda195ad526ba1ull, 0x0550d38c28064207ull, 0x55f60c6f8b40cfcdull, 0xc4eaeaff05c738d8ull,
    0x81136ab2d2b041d7ull, 0xf8243aeda155b4e2ull, 0xf0abfa9e784716b8ull, 0x9f10b26e170b2ebaull,
    0xc3971690f9257c0eull, 0x82d1d927c122ac33ull, 0xf94ffd370a2a7badull, 0x6f39b956c624c8efull,
    0xb4b254af1439be8dull, 0x72bb108f80a472acull, 0xadd47ea4dd45212full, 0x977bb4f91b227ff3ull,
};

TEST_P(ReplayTest, FlightMatchesIndependentModel) {
    const GetClassFn getClass = Way().find();
    ASSERT_NE(getClass, nullptr) << "cannot load " << TV_MODULE_PATH;
    test::SetClock(1);
    std::unique_ptr<ViewObject> view(Make(getClass));
    ASSERT_NE(view, nullptr);
    std::vector<std::uint8_t> frame(kFrameBytes);
    view->Start(frame.data());
    const auto flight = ReferenceFlight();
    // Frame i shows the state before step i: the first hash is of the starting view, and the
    // effect of the last step is seen only in the fields checked after the loop.
    for (std::size_t i = 0; i < flight.size(); ++i) {
        SCOPED_TRACE(i);
        view->Render();
        test::DumpFrameIfAsked(frame.data(), std::string("replay-") + Way().name + "-" +
                                                 std::get<1>(GetParam()).name + "-" +
                                                 std::to_string(i));
        EXPECT_EQ(Fnv1a(frame.data(), frame.size()), kReferenceFrames[i]);
        test::HoldKeys(flight[i].keys);
        view->Step(flight[i].turn, flight[i].speed);
    }
    test::HoldKeys("");
    // The floats must match exactly. Speed: three U steps give 3 * 4096 = 12288, then three with
    // -2000000 add 4096 - 2000 = 2096 each, making 18576. Turn rate: 4 * 0.005 + 2 * 5 - 3 * 0.005
    // = 10.005.
    const auto* terrain = static_cast<const TerrainView*>(view.get());
    EXPECT_EQ(terrain->posX, 77443);
    EXPECT_EQ(terrain->posY, 127);
    EXPECT_EQ(terrain->heading, 75.13500213623047f);
    EXPECT_EQ(terrain->speed, 18576.0f);
    EXPECT_EQ(terrain->turnRate, 10.005000114440918f);
    EXPECT_EQ(terrain->paletteBase, 64);
}

// The maps repeat every 256 cells, so a camera that has flown past the
// largest position and wrapped to negative values sees the same picture.
TEST_P(ReplayTest, WrappedPositionShowsSamePicture) {
    const GetClassFn getClass = Way().find();
    ASSERT_NE(getClass, nullptr);
    test::SetClock(5);
    std::unique_ptr<ViewObject> view(Make(getClass));
    std::vector<std::uint8_t> before(kFrameBytes), after(kFrameBytes);
    view->Start(before.data());
    auto* terrain = static_cast<TerrainView*>(view.get());
    terrain->heading = 0.3f;
    terrain->posX = 2147483647 - 3000;
    terrain->posY = 0x00FFF000;
    view->Render();
    const std::vector<std::uint8_t> shadeBefore(terrain->shadeMap, terrain->shadeMap + 65536);
    test::SetClock(5);
    std::unique_ptr<ViewObject> twin(Make(getClass));
    twin->Start(after.data());
    auto* other = static_cast<TerrainView*>(twin.get());
    other->heading = 0.3f;
    // A cell is 65536 units, so 1 << 24 is one repeat of 256 cells. 2147480647 + 16777216 wraps to
    // -2130709433; the sum is unsigned because signed overflow is undefined. Y moves by 127
    // repeats and stays positive.
    other->posX =
        static_cast<MapPosition>(static_cast<std::uint32_t>(2147483647 - 3000) + (1u << 24));
    other->posY = static_cast<MapPosition>(0x00FFF000u + 0x7F000000u);
    // Without a negative position the comparison would pass without testing the wrap.
    ASSERT_LT(other->posX, 0);
    twin->Render();
    EXPECT_EQ(before, after);
    EXPECT_EQ(shadeBefore, std::vector<std::uint8_t>(other->shadeMap, other->shadeMap + 65536));
}

INSTANTIATE_TEST_SUITE_P(Builds, ReplayTest,
                         testing::Combine(testing::Values(Factory{"Linked", &LinkedIn},
                                                          Factory{"Loaded", &FromSharedLibrary}),
                                          testing::Values(DrawPathName{"Scalar", DrawPath::kScalar},
                                                          DrawPathName{"Sse2", DrawPath::kSse2},
                                                          DrawPathName{"Avx2", DrawPath::kAvx2})),
                         [](const testing::TestParamInfo<std::tuple<Factory, DrawPathName>>& p) {
                             // Joined names such as LinkedScalar must be unique and hold only
                             // letters, digits or underscores, as GoogleTest requires of parameter
                             // names.
                             return std::string(std::get<0>(p.param).name) +
                                    std::get<1>(p.param).name;
                         });

}  // namespace
}  // namespace tv
