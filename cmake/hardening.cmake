# Debian's hardening on every native binary: what `dpkg-buildflags` gives a
# Debian 12 package build (stack protector, format checks, fortified libc
# calls, read-only relocations bound at start, position-independent
# executables), plus the two it leaves to the packager, stack-clash
# protection and control-flow protection (CET's IBT and shadow-stack marks).
# The optimisation level stays the preset's own (-O3 for Release, above
# Debian's -O2); none of these flags touch floating-point code, so frames are
# unchanged. Not for Windows or WebAssembly, where the flags mean nothing or
# something else; docs/hardening.md says what hardening-check reports.
include(CheckCompilerFlag)
include(CheckPIESupported)

# Executables linked as PIE (-pie with CMAKE_POSITION_INDEPENDENT_CODE), not
# just compiled as such.
check_pie_supported(LANGUAGES C CXX)

# TV_HARDENING_FLAGS: what every compile command carries (the tests check).
set(TV_HARDENING_FLAGS -fstack-protector-strong -Wformat -Werror=format-security)
# Fortify needs the optimiser to see buffer sizes (glibc warns without it, so
# not for Debug), and the sanitizers' presets leave it out: their own checks
# of memcpy and friends see through the checked variants that fortify calls.
if(NOT TV_SANITIZE)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
# Per processor: -fcf-protection is x86's alone.
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "TV_HAS${flag}" has_flag)
  check_compiler_flag(CXX ${flag} ${has_flag})
  if(${has_flag})
    list(APPEND TV_HARDENING_FLAGS ${flag})
  endif()
endforeach()
add_compile_options(-g ${TV_HARDENING_FLAGS})
add_link_options(LINKER:-z,relro LINKER:-z,now)
