// The build identity of the terrain module that was built together with this
// flyover, as the linker wrote it (the module is linked with -Wl,--build-id):
// on ELF systems the descriptor of its NT_GNU_BUILD_ID note, on Windows the
// signature and age of the DLL's CodeView (RSDS) debug record, bytes in the
// order the file holds them. built_module_identity.cmake writes it into a
// source file of the build once the module is linked. Both survive stripping,
// which removes neither the note (an allocated section) nor the record.
#pragma once

#include <cstddef>

namespace flyover {

extern const unsigned char kBuiltModuleId[];
extern const std::size_t kBuiltModuleIdSize;

// Whether the `size` bytes at `id`, read from a loaded library, are that
// identity.
bool IsBuiltModuleId(const unsigned char* id, std::size_t size);

}  // namespace flyover
