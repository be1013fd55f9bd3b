# Writes the window's icon, a PNG drawn from data/icons/flyover.svg at build
# time (cmake/icons.cmake), into a C++ source as an array of its bytes, which
# window/window_icon.cpp decodes when the window opens.
#   cmake -DPNG=FILE -DOUT=FILE.cpp -P embed_icon.cmake
file(READ ${PNG} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
  bytes "${bytes}")
file(WRITE ${OUT}.tmp "// Made by host/window/embed_icon.cmake from the build's icon; not edited.
#include <cstddef>
#include <cstdint>

namespace flyover {

extern const std::uint8_t kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;
const std::uint8_t kWindowIconPng[] = {
    ${bytes}
};
const std::size_t kWindowIconPngSize = ${size};

}  // namespace flyover
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
