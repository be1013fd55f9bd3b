# Checks what the shipped Windows binaries carry beyond their code, and fails
# unless
#   MODE=resources   terrainview.dll, flyover.exe and flyover.com each hold a
#                    version resource whose fixed and string FileVersion and
#                    ProductVersion are VERSION; the programs also an icon
#                    group with one image for each in ICON (icons/flyover.ico)
#                    and the manifest MANIFEST, byte for byte;
#   MODE=subsystems  flyover.exe is a windowed program (subsystem 2) and
#                    flyover.com a console one (3), the same bytes apart from
#                    that field and the header's checksum; the three are
#                    stripped (no debug sections, no symbol table; the
#                    debug information is in NAME.debug, which each one
#                    names) and carry no link time;
#   MODE=console     under wine, `cmd /c flyover.com --version` prints the
#                    version and exits 0, a bad command exits 2 with its one
#                    line, and `cmd /c flyover --version` in a folder whose
#                    flyover.exe is no program at all runs flyover.com (a
#                    console takes .com before .exe).
# Prints "SKIPPED: ..." when mingw-w64, wine or the Windows build is missing.
#   cmake -DMODE=... -DBIN=build-win32/bin -DVERSION=1.0.0 -DICON=... -DMANIFEST=...
#         -DWINE_RUN=scripts/wine-run.sh -DWORK_DIR=... -P check_win32_resources.cmake
cmake_policy(SET CMP0057 NEW)
include(${CMAKE_CURRENT_LIST_DIR}/win32_pe.cmake)
set(binaries terrainview.dll flyover.exe flyover.com)
foreach(binary IN LISTS binaries)
  if(NOT EXISTS "${BIN}/${binary}")
    message("SKIPPED: ${BIN}/${binary} is not built (make test-win32 builds it)")
    return()
  endif()
endforeach()

# TEXT as UTF-16LE, in hex, as a version resource stores its strings.
function(utf16_hex text out)
  string(HEX "${text}" ascii)
  string(REGEX REPLACE "(..)" "\\100" wide "${ascii}")
  set(${out} "${wide}" PARENT_SCOPE)
endfunction()

# The little-endian 32-bit word at byte OFFSET of HEX, as 8 hex digits, most
# significant first.
function(hex_word hex offset out)
  math(EXPR at "${offset} * 2")
  string(SUBSTRING "${hex}" ${at} 8 word)
  string(REGEX REPLACE "(..)(..)(..)(..)" "\\4\\3\\2\\1" word "${word}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

# The .rsrc section of FILE, in hex, and the resource types its root lists.
function(read_resources file out_hex out_types)
  find_program(OBJDUMP NAMES i686-w64-mingw32-objdump)
  execute_process(COMMAND ${OBJDUMP} -h -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${file}")
  endif()
  # Idx Name Size VMA LMA File-offset
  if(NOT dump MATCHES "\n +[0-9]+ \\.rsrc +([0-9a-f]+) +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+)")
    message(FATAL_ERROR "${file} has no resource section")
  endif()
  math(EXPR size "0x${CMAKE_MATCH_1}")
  math(EXPR offset "0x${CMAKE_MATCH_2}")
  file(READ "${file}" hex OFFSET ${offset} LIMIT ${size} HEX)
  # The root's entries are the types, indented by three spaces.
  string(REGEX MATCHALL "\n[0-9a-f]+   Entry: ID: 0x[0-9a-f]+" entries "${dump}")
  set(types "")
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE ".*ID: 0x" "" id "${entry}")
    math(EXPR id "0x${id}")
    list(APPEND types ${id})
  endforeach()
  set(${out_hex} "${hex}" PARENT_SCOPE)
  set(${out_types} "${types}" PARENT_SCOPE)
endfunction()

if(MODE STREQUAL "resources")
  win32_pe_dump("${BIN}/flyover.exe" unused)  # skips without objdump
  string(REPLACE "." ";" numbers "${VERSION}")
  list(APPEND numbers 0 0 0)
  list(SUBLIST numbers 0 4 numbers)
  list(GET numbers 0 major)
  list(GET numbers 1 minor)
  list(GET numbers 2 patch)
  list(GET numbers 3 tweak)
  math(EXPR version_ms "(${major} << 16) | ${minor}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR version_ls "(${patch} << 16) | ${tweak}" OUTPUT_FORMAT HEXADECIMAL)
  file(READ "${MANIFEST}" manifest HEX)
  # An icon file's image count, at byte 4.
  file(READ "${ICON}" icon_count OFFSET 4 LIMIT 2 HEX)
  string(REGEX REPLACE "(..)(..)" "\\2\\1" icon_count "${icon_count}")
  math(EXPR icon_count "0x${icon_count}")
  foreach(binary IN LISTS binaries)
    read_resources("${BIN}/${binary}" hex types)
    # 16: version; 3 and 14: icon images and their group; 24: manifest.
    if(binary MATCHES "\\.dll$")
      set(want_types 16)
    else()
      set(want_types 3 14 16 24)
    endif()
    if(NOT types STREQUAL want_types)
      message(FATAL_ERROR "${binary}: resource types ${types}; want ${want_types}")
    endif()
    # VS_FIXEDFILEINFO: its signature 0xfeef04bd, the structure's version,
    # then the file's and the product's versions, two words each.
    string(FIND "${hex}" "bd04effe" at)
    math(EXPR odd "${at} % 2")
    if(at LESS 0 OR odd)
      message(FATAL_ERROR "${binary}: no fixed version information")
    endif()
    math(EXPR at "${at} / 2")
    set(fixed "")
    foreach(word 2 3 4 5)
      math(EXPR word_at "${at} + 4 * ${word}")
      hex_word("${hex}" ${word_at} value)
      math(EXPR value "0x${value}" OUTPUT_FORMAT HEXADECIMAL)
      list(APPEND fixed ${value})
    endforeach()
    if(NOT fixed STREQUAL "${version_ms};${version_ls};${version_ms};${version_ls}")
      message(FATAL_ERROR "${binary}: fixed file and product versions ${fixed}; want ${VERSION}")
    endif()
    # Each string: its key, NUL, zero padding to 4 bytes, its value, NUL.
    utf16_hex("${VERSION}" version_hex)
    foreach(key FileVersion ProductVersion)
      utf16_hex("${key}" key_hex)
      if(NOT hex MATCHES "${key_hex}0000(0000)?${version_hex}0000")
        message(FATAL_ERROR "${binary}: no ${key} string \"${VERSION}\"")
      endif()
    endforeach()
    utf16_hex("${binary}" name_hex)
    if(binary MATCHES "\\.exe$" AND NOT hex MATCHES "${name_hex}0000")
      message(FATAL_ERROR "${binary}: OriginalFilename is not ${binary}")
    endif()
    if(binary MATCHES "\\.dll$")
      continue()
    endif()
    string(FIND "${hex}" "${manifest}" at)
    if(at LESS 0)
      message(FATAL_ERROR "${binary}: the manifest is not ${MANIFEST}")
    endif()
    # Icon images are the name entries under type 3: one per image.
    execute_process(COMMAND ${OBJDUMP} -p "${BIN}/${binary}" OUTPUT_VARIABLE dump)
    string(REGEX MATCH "\n[0-9a-f]+   Entry: ID: 0x000003[^\n]*\n[^\n]*\n(([0-9a-f]+     [^\n]*\n|[0-9a-f]+      +[^\n]*\n))*"
      icon_tree "${dump}")
    string(REGEX MATCHALL "\n[0-9a-f]+     Entry: ID" images "${icon_tree}")
    list(LENGTH images image_count)
    if(NOT image_count EQUAL icon_count)
      message(FATAL_ERROR "${binary}: ${image_count} icon images; ${ICON} has ${icon_count}")
    endif()
  endforeach()
  message(STATUS "version ${VERSION} in ${binaries}; icon (${icon_count} images) and manifest "
    "in the programs")
elseif(MODE STREQUAL "subsystems")
  foreach(binary IN LISTS binaries)
    win32_pe_dump("${BIN}/${binary}" dump)
    if(NOT dump MATCHES "\nSubsystem[ \t]+([0-9a-f]+)")
      message(FATAL_ERROR "${binary}: no subsystem field")
    endif()
    math(EXPR subsystem "0x${CMAKE_MATCH_1}")
    set(subsystem_${binary} ${subsystem})
    execute_process(COMMAND ${OBJDUMP} -h -f "${BIN}/${binary}" OUTPUT_VARIABLE headers)
    string(REGEX MATCHALL "\\.debug_[a-z_]+" debug_sections "${headers}")
    if(debug_sections OR headers MATCHES "HAS_SYMS")
      message(FATAL_ERROR "${binary} is not stripped: ${debug_sections} ${CMAKE_MATCH_0}")
    endif()
    # The file header's TimeDateStamp: 0, no link time.
    if(NOT dump MATCHES "\nTime/Date[ \t]+Thu Jan  1 00:00:00 1970\n")
      string(REGEX MATCH "\nTime/Date[^\n]*" stamp "${dump}")
      message(FATAL_ERROR "${binary} carries a time: ${stamp}")
    endif()
  endforeach()
  # The debug link of each: its file name, NUL, padding, a CRC.
  foreach(binary terrainview.dll flyover.exe)
    if(NOT EXISTS "${BIN}/${binary}.debug")
      message(FATAL_ERROR "${binary}'s debug information, ${binary}.debug, is missing")
    endif()
    execute_process(COMMAND ${OBJDUMP} -s -j .gnu_debuglink "${BIN}/${binary}"
      OUTPUT_VARIABLE link)
    # Each line: the address, then up to 16 bytes in 35 columns, then text.
    string(REGEX MATCHALL "\n [0-9a-f]+ [0-9a-f ]+" rows "${link}")
    set(link_hex "")
    foreach(row IN LISTS rows)
      string(REGEX REPLACE "^\n [0-9a-f]+ " "" row "${row}")
      string(SUBSTRING "${row}" 0 35 row)
      string(REPLACE " " "" row "${row}")
      string(APPEND link_hex "${row}")
    endforeach()
    string(HEX "${binary}.debug" name_hex)
    if(NOT link_hex MATCHES "${name_hex}00")
      message(FATAL_ERROR "${binary} does not name ${binary}.debug in .gnu_debuglink")
    endif()
  endforeach()
  if(NOT subsystem_flyover.exe EQUAL 2 OR NOT subsystem_flyover.com EQUAL 3)
    message(FATAL_ERROR "subsystems: flyover.exe ${subsystem_flyover.exe} (want 2, windows), "
      "flyover.com ${subsystem_flyover.com} (want 3, console)")
  endif()
  # Apart from the subsystem and the checksum, the twin is the program.
  file(READ "${BIN}/flyover.exe" exe HEX)
  file(READ "${BIN}/flyover.com" com HEX)
  string(LENGTH "${exe}" exe_length)
  string(LENGTH "${com}" com_length)
  # e_lfanew at 0x3c; the optional header follows the 24 bytes of signature
  # and file header; in it CheckSum is at 64, Subsystem at 68.
  hex_word("${exe}" 60 pe_offset)
  math(EXPR checksum_at "(0x${pe_offset} + 24 + 64) * 2")
  math(EXPR after_subsystem "(0x${pe_offset} + 24 + 70) * 2")
  string(SUBSTRING "${exe}" 0 ${checksum_at} exe_head)
  string(SUBSTRING "${com}" 0 ${checksum_at} com_head)
  string(SUBSTRING "${exe}" ${after_subsystem} -1 exe_tail)
  string(SUBSTRING "${com}" ${after_subsystem} -1 com_tail)
  if(NOT exe_length EQUAL com_length OR NOT exe_head STREQUAL com_head
     OR NOT exe_tail STREQUAL com_tail)
    message(FATAL_ERROR "flyover.com differs from flyover.exe beyond its subsystem and checksum")
  endif()
  message(STATUS "flyover.exe windows, flyover.com console, otherwise the same; all stripped")
elseif(MODE STREQUAL "console")
  find_program(WINE wine)
  if(NOT WINE)
    message("SKIPPED: wine is not installed (Debian packages wine and wine32:i386)")
    return()
  endif()
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}")
  file(COPY "${BIN}/flyover.com" "${BIN}/terrainview.dll" DESTINATION "${WORK_DIR}")
  # Would fail to start, so only flyover.com can answer for "flyover".
  file(WRITE "${WORK_DIR}/flyover.exe" "not a program\n")
  # `cmd /c LINE` in WORK_DIR; the Windows C run-time ends lines with CR LF.
  function(run_cmd out_rc out_stdout out_stderr line)
    execute_process(COMMAND "${WINE_RUN}" cmd /c "${line}" WORKING_DIRECTORY "${WORK_DIR}"
      RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
    string(REPLACE "\r" "" stdout "${stdout}")
    string(REPLACE "\r" "" stderr "${stderr}")
    set(${out_rc} "${rc}" PARENT_SCOPE)
    set(${out_stdout} "${stdout}" PARENT_SCOPE)
    set(${out_stderr} "${stderr}" PARENT_SCOPE)
  endfunction()
  foreach(line "flyover.com --version" "flyover --version")
    run_cmd(rc out err "${line}")
    if(NOT rc EQUAL 0 OR NOT out MATCHES "^flyover ${VERSION}\n")
      message(FATAL_ERROR "cmd /c ${line}: exit ${rc} (want 0), stdout '${out}', stderr '${err}'")
    endif()
  endforeach()
  run_cmd(rc out err "flyover.com fly")
  if(NOT rc EQUAL 2 OR NOT err MATCHES "^flyover: unknown command 'fly'[^\n]*\n$" OR NOT out STREQUAL "")
    message(FATAL_ERROR "cmd /c flyover.com fly: exit ${rc} (want 2), stdout '${out}', stderr '${err}'")
  endif()
  file(REMOVE_RECURSE "${WORK_DIR}")
  message(STATUS "cmd runs flyover.com for flyover; exit codes 0 and 2 come through")
else()
  message(FATAL_ERROR "MODE must be resources, subsystems or console")
endif()
