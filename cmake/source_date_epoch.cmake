# The one time that every step stamping a time uses (the manual page's date,
# the packages' and the release archives' file times): SOURCE_DATE_EPOCH
# when the caller sets it, else the last commit's time, so that two builds of
# one commit give the same bytes whenever they run. Without git (a tree
# unpacked from `git archive`), cmake/commit_time.txt holds that time, which
# git writes into the archive (export-subst in .gitattributes); failing that,
# CHANGELOG.md's modification time.
#
#   include(cmake/source_date_epoch.cmake)   sets TV_SOURCE_DATE_EPOCH
#   cmake -P cmake/source_date_epoch.cmake   prints it
get_filename_component(tv_sde_root ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
set(TV_SOURCE_DATE_EPOCH "")
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(TV_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
endif()
if(TV_SOURCE_DATE_EPOCH STREQUAL "" AND EXISTS ${tv_sde_root}/.git)
  execute_process(COMMAND git -C ${tv_sde_root} log -1 --format=%ct
    OUTPUT_VARIABLE tv_sde_git OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE tv_sde_status)
  if(tv_sde_status EQUAL 0 AND tv_sde_git MATCHES "^[0-9]+$")
    set(TV_SOURCE_DATE_EPOCH ${tv_sde_git})
  endif()
endif()
if(TV_SOURCE_DATE_EPOCH STREQUAL "")
  file(STRINGS ${tv_sde_root}/cmake/commit_time.txt tv_sde_archive LIMIT_COUNT 1 REGEX "^[0-9]+$")
  if(tv_sde_archive)
    set(TV_SOURCE_DATE_EPOCH ${tv_sde_archive})
  endif()
endif()
if(TV_SOURCE_DATE_EPOCH STREQUAL "")
  file(TIMESTAMP ${tv_sde_root}/CHANGELOG.md TV_SOURCE_DATE_EPOCH "%s" UTC)
endif()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${TV_SOURCE_DATE_EPOCH})
endif()
