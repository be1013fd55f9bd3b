# Writes OUT_DIR/changelog.gz: the Debian changelog of the packages, one entry
# for VERSION, dated by the last commit so that the same sources give the
# same bytes (SOURCE_DATE_EPOCH when set; else the last commit's time; else,
# outside a git clone, e.g. in a `git archive` tarball, whose files carry the
# commit's time, CHANGELOG.md's), and OUT_DIR/source_date_epoch, that time.
#   cmake -DSOURCE_DIR=. -DOUT_DIR=build/debian -DPACKAGE=terrainview -DVERSION=1.0.0
#         "-DMAINTAINER=Name <address>" -P debian_changelog.cmake
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  # Only the sources' own clone: a tarball unpacked inside some other clone
  # must not take that one's date.
  execute_process(COMMAND git -C "${SOURCE_DIR}" rev-parse --show-toplevel
    RESULT_VARIABLE rc OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(epoch "")
  if(rc EQUAL 0 AND EXISTS "${top}")
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
    if(top STREQUAL source)
      execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
        OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  endif()
  if(NOT epoch MATCHES "^[0-9]+$")
    file(TIMESTAMP "${SOURCE_DIR}/CHANGELOG.md" epoch "%s" UTC)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "no time to date the changelog by: '${epoch}'")
endif()
# string(TIMESTAMP) gives SOURCE_DATE_EPOCH's time instead of the clock's.
set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)

set(text "${PACKAGE} (${VERSION}) unstable; urgency=medium

  * Version ${VERSION}; what each version changed is in CHANGELOG.md
    (/usr/share/doc/flyover/CHANGELOG.md in the flyover package).

 -- ${MAINTAINER}  ${date}
")
set(changelog "${OUT_DIR}/changelog")
if(EXISTS "${changelog}")
  file(READ "${changelog}" old)
endif()
if(NOT old STREQUAL text OR NOT EXISTS "${changelog}.gz")
  file(WRITE "${changelog}" "${text}")
  execute_process(COMMAND gzip -9 -n -c "${changelog}" OUTPUT_FILE "${changelog}.gz"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${changelog}")
  endif()
  file(WRITE "${OUT_DIR}/source_date_epoch" "${epoch}\n")
endif()
