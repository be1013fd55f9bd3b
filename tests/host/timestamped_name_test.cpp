// TimestampedName: the names of saved files, by the local time.
#include "window/timestamped_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace flyover {
namespace {

// The suffix appears from the second name on: 1 adds nothing, 2 puts "-2" before the extension.
TEST(TimestampedNameTest, NamesByTheLocalTimeWithADigitPerPlace) {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;  // December
    time.tm_mday = 22;
    time.tm_hour = 15;
    time.tm_min = 30;
    time.tm_sec = 12;
    EXPECT_EQ(TimestampedName(time, "png", 1), "flyover-20261222-153012.png");
    EXPECT_EQ(TimestampedName(time, "flight", 2), "flyover-20261222-153012-2.flight");
    // tm_year counts from 1900 and tm_mon from 0, so January is 0 but must print as 01. Each field
    // from month to second has one digit here, to show the zero padding.
    time.tm_year = 2027 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 3;
    time.tm_min = 4;
    time.tm_sec = 9;
    EXPECT_EQ(TimestampedName(time, "png", 1), "flyover-20270105-030409.png");
}

}  // namespace
}  // namespace flyover
