# Fails when a headless command loads the window or the libraries it needs:
# record, bench, demo and help must start without SDL2 and what it pulls in
# (X11, Wayland, sound, input), which cost start-up several milliseconds, and
# those that write no video without FFmpeg's libraries (the video part) too.
# bench times video encoding, so it loads the video part, and FFmpeg brings
# X11 of its own; it must still not load the window. The dynamic loader's own
# trace (LD_DEBUG=files) names every object a run loads. As a check on the
# check, the interactive mode without a display must load the window part and
# SDL2 before it says there is no display.
#   -DFLYOVER=the program  -DWORK=a scratch folder (demo writes its files there)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(window_part "libflyover_window|libSDL2")
set(window_libraries "${window_part}|libX11|libwayland|libpulse|libasound|libudev|libdbus")
set(video_libraries "libflyover_video|libavcodec|libavformat")

function(loaded_objects result)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                    LD_DEBUG=files ${FLYOVER} ${ARGN}
    WORKING_DIRECTORY ${WORK} OUTPUT_QUIET ERROR_VARIABLE trace RESULT_VARIABLE rc)
  string(REGEX MATCHALL "file=[^ \n\t]+" objects "${trace}")
  list(REMOVE_DUPLICATES objects)
  if(NOT objects MATCHES "libc\\.so")
    message(FATAL_ERROR "'flyover ${ARGN}': no loader trace (exit ${rc}): ${trace}")
  endif()
  set(${result} "${objects}" PARENT_SCOPE)
  set(${result}_rc "${rc}" PARENT_SCOPE)
endfunction()

function(check_headless command forbidden)
  separate_arguments(args UNIX_COMMAND "${command}")
  loaded_objects(objects ${args})
  if(NOT objects_rc EQUAL 0)
    message(FATAL_ERROR "'flyover ${command}' failed (exit ${objects_rc})")
  endif()
  string(REGEX MATCHALL "file=[^;]*(${forbidden})[^;]*" found "${objects}")
  if(found)
    message(FATAL_ERROR "'flyover ${command}' loads libraries it does not need: ${found}")
  endif()
endfunction()

foreach(command "help" "record --frames 2 --raw /dev/null --seed 1" "demo --seed 1")
  check_headless("${command}" "${window_libraries}|${video_libraries}")
endforeach()
check_headless("bench --frames 3 --seed 1" "${window_part}")

loaded_objects(objects --seed 1)
if(NOT objects MATCHES "libflyover_window" OR NOT objects MATCHES "libSDL2")
  message(FATAL_ERROR "the interactive mode did not load the window part and SDL2: ${objects}")
endif()

# Without the window part beside it, flyover still records, and the window
# says in one line why it cannot open.
get_filename_component(folder ${FLYOVER} DIRECTORY)
set(alone ${WORK}/alone)
file(MAKE_DIRECTORY ${alone})
file(GLOB module_files ${folder}/libterrainview.so*)
file(COPY ${FLYOVER} ${module_files} DESTINATION ${alone})
get_filename_component(name ${FLYOVER} NAME)
execute_process(COMMAND ${alone}/${name} record --frames 2 --raw /dev/null --seed 1
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "without the window part, record failed (exit ${rc}): ${err}")
endif()
execute_process(COMMAND ${alone}/${name} --seed 1
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
string(REGEX MATCHALL "\n" lines "${err}")
list(LENGTH lines count)
if(NOT rc EQUAL 1 OR NOT count EQUAL 1 OR NOT err MATCHES "^flyover: the window is not available: cannot load '.*libflyover_window.so'")
  message(FATAL_ERROR "without the window part, the window should fail with one line (exit ${rc}): ${err}")
endif()
