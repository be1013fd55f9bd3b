// What both consoles fall back on when the terminal does not say how wide it
// is: the COLUMNS variable that shells set, when it is a positive number of
// at most four digits, else 80.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/text_scanner.h"

namespace flyover {

inline int ColumnsFromEnvironment() {
    constexpr int kDefault = 80;
    const char* value = std::getenv("COLUMNS");
    std::uint64_t columns = 0;
    if (value == nullptr || ParseUnsigned(value, 9999, columns) != Decimal::kOk || columns == 0) {
        return kDefault;
    }
    return static_cast<int>(columns);
}

}  // namespace flyover
