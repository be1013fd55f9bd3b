// Sine and Cosine give MPFR's bits on a fixed list of arguments, checked
// through a digest, for builds without MPFR (the 32-bit Windows one);
// trig_test checks the expected digest against MPFR itself.
#include "tests/module/trig_digest.h"

#include <gtest/gtest.h>

#include "common/trig.h"

namespace tv {
namespace {

TEST(TrigDigestTest, SameBitsAsMpfr) {
    EXPECT_EQ(
        trig_digest::Digest([](double x) { return Sine(x); }, [](double x) { return Cosine(x); }),
        trig_digest::kExpected);
}

}  // namespace
}  // namespace tv
