// The Windows build's image writers (host/output/image_writers_windows.cpp) when their
// bytes cannot go: a sink that fails anywhere, from the first byte to the
// last, fails the PNG or the GIF with one line, so that the file behind it
// is thrown away. What they write when all goes well is compared with the
// native writers' files by Win32ImagesTest in the native build.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "limited_sink.h"
#include "output/gif_writer.h"
#include "output/png_writer.h"
#include "picture/palette.h"
#include "terrainview/frame.h"

namespace flyover {
namespace {

std::vector<std::uint8_t> TestFrame(int n) {
    std::vector<std::uint8_t> frame(tv::kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = static_cast<std::uint8_t>(i * 7 / 320 + i % 320 * 3 + n * 11);
    }
    return frame;
}

bool WriteTestGif(ByteSink sink, int scale, std::string& error) {
    GifWriter gif;
    bool ok = gif.Begin(sink, BuiltInPalette(), PictureScale{scale}, error);
    for (int n = 0; ok && n < 3; ++n) {
        ok = gif.AddFrame(TestFrame(n).data(), 2, error);
    }
    return ok && gif.Finish(error);
}

bool WriteTestPng(ByteSink sink, int scale, std::string& error) {
    return WritePng(sink, TestFrame(0).data(), BuiltInPalette(), PictureScale{scale}, error);
}

struct WriterCase {
    const char* name;
    bool (*write)(ByteSink sink, int scale, std::string& error);
    const char* errorStart;
};

class WicWritersTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WicWritersTest, ReportAFailingSink) {
    const WriterCase& c = GetParam();
    for (const int scale : {1, 2}) {
        std::string whole;
        std::string error;
        ASSERT_TRUE(c.write(StringSink(whole), scale, error)) << error;
        ASSERT_GT(whole.size(), 1000u);
        for (const std::size_t budget :
             {std::size_t{0}, std::size_t{10}, whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", budget " + std::to_string(budget));
            LimitedSink sink{budget};
            error.clear();
            EXPECT_FALSE(c.write(sink.Sink(), scale, error));
            EXPECT_EQ(error.rfind(c.errorStart, 0), 0u) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        }
    }
}

TEST_P(WicWritersTest, RefuseScalesOutsideOneToEight) {
    const WriterCase& c = GetParam();
    for (const int scale : {0, 9}) {
        std::string bytes;
        std::string error;
        EXPECT_FALSE(c.write(StringSink(bytes), scale, error)) << scale;
        EXPECT_NE(error.find("scale must be 1 to 8"), std::string::npos) << error;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WicWritersTest,
                         ::testing::Values(WriterCase{"Png", WriteTestPng, "PNG: cannot "},
                                           WriterCase{"Gif", WriteTestGif, "GIF: cannot "}),
                         [](const ::testing::TestParamInfo<WriterCase>& c) {
                             return std::string(c.param.name);
                         });

}  // namespace
}  // namespace flyover
