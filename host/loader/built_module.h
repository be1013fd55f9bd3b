// The SHA-256 of the terrain module that was built together with this
// flyover, 64 lower-case hex digits, written into a source file of the build
// by built_module_digest.cmake once the module is linked; empty where the
// build had none.
#pragma once

namespace flyover {

extern const char kBuiltModuleSha256[];

}  // namespace flyover
