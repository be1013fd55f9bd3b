# What the Windows binaries that ship carry beyond their code: terrainview.dll
# and flyover.exe, with flyover.exe's console twin flyover.com.
#
#   tv_windows_library(TARGET DESCRIPTION)  the DLL: version resource, stripped
#   tv_windows_program(TARGET DESCRIPTION)  the windowed program: version
#       resource, icon (icons/flyover.ico, cmake/icons.cmake) and manifest
#       (data/windows/flyover.manifest), stripped; then TARGET.com beside it
#
# The version resource (cmake/windows_resources.rc.in, compiled by windres)
# gives FileVersion and ProductVersion as the project's version, so Explorer's
# properties show what `flyover --version` says.
#
# flyover.com is flyover.exe with one field changed: the subsystem, console
# (3) instead of windows (2). A console that runs `flyover` finds .com before
# .exe (PATHEXT), waits for it and shows its messages; Explorer and the menu
# start flyover.exe, which opens its window without a console. Being a copy,
# the twin cannot differ from the program in anything else.
include_guard(GLOBAL)

if(NOT CMAKE_OBJCOPY)
  message(FATAL_ERROR "objcopy of the cross toolchain not found (Debian package binutils-mingw-w64-i686)")
endif()

# Strips TARGET after every link: the one place where a shipped Windows
# binary loses its debug information, which moves to TARGET_FILE.debug beside
# it (named in the binary's .gnu_debuglink section, where gdb looks).
# --strip-all takes the debug sections and the COFF symbol table, which no
# loader reads; it keeps everything else: the import and export tables, the
# resources, and the debug directory with the build-id (CodeView) record the
# linker writes when asked to (--build-id), so an identity taken from that
# record is the same before and after. objcopy stamps the time into every PE
# it writes unless SOURCE_DATE_EPOCH says otherwise: 0, the stamp that the
# link's --no-insert-timestamp leaves.
function(tv_windows_strip target file_name)
  set(file ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${file_name})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    BYPRODUCTS ${file}.debug
    COMMENT "Stripping ${file_name} (its debug information in ${file_name}.debug)"
    VERBATIM)
endfunction()

# The version resource, and EXTRA resource lines, compiled into TARGET.
function(tv_windows_resources target file_name file_type description extra)
  set(TV_RC_FILE_NAME ${file_name})
  set(TV_RC_INTERNAL_NAME ${target})
  set(TV_RC_FILE_TYPE ${file_type})
  set(TV_RC_DESCRIPTION "${description}")
  set(TV_RC_EXTRA "${extra}")
  set(numbers "")
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN numbers "," TV_RC_VERSION_COMMAS)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

function(tv_windows_library target description)
  tv_windows_resources(${target} ${target}.dll VFT_DLL "${description}" "")
  tv_windows_strip(${target} ${target}.dll)
endfunction()

function(tv_windows_program target description)
  set(icon ${TV_ICON_DIR}/flyover.ico)
  set(manifest ${PROJECT_SOURCE_DIR}/data/windows/flyover.manifest)
  # 1: the first icon, the one Explorer shows; 24 (RT_MANIFEST) with 1: the
  # manifest the loader reads when the process starts.
  tv_windows_resources(${target} ${target}.exe VFT_APP "${description}"
    "1 ICON \"${icon}\"\n1 24 \"${manifest}\"\n")
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.rc APPEND PROPERTY
    OBJECT_DEPENDS ${icon} ${manifest})
  add_dependencies(${target} flyover_icons)
  tv_windows_strip(${target} ${target}.exe)
  set(bin ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0
            ${CMAKE_OBJCOPY} --subsystem console ${bin}/${target}.exe ${bin}/${target}.com
    BYPRODUCTS ${bin}/${target}.com
    COMMENT "Writing the console twin ${target}.com"
    VERBATIM)
endfunction()
