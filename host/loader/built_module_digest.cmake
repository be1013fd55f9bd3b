# Writes OUT, a source file defining kBuiltModuleSha256 as the SHA-256 of
# MODULE (see built_module.h). Run by the build after MODULE is linked; the
# file is only rewritten when the digest changes.
file(SHA256 "${MODULE}" digest)
set(text "// Written by host/loader/built_module_digest.cmake; do not edit.\n#include \"loader/built_module.h\"\n\nnamespace flyover {\n\nconst char kBuiltModuleSha256[] = \"${digest}\";\n\n}  // namespace flyover\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
