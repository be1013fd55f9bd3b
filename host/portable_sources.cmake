# The host's portable code: what flyover and the web page (web/) both run,
# so that the page reads flight scripts, keeps time, steers and records as
# flyover does because it is the same code. None of it touches a file, a
# thread or a window, and it sees the module through its public headers
# only: the web build compiles these very files with emscripten, which is why
# they are a list of their own and not only part of flyover_core.
set(FLYOVER_PORTABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/flights/flight_history.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flights/flight_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flights/flight_script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flights/flight_view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/flights/scripted_flight.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture/palette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture/palette_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text/text_scanner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/analog_steering.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/key_bindings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window/step_clock.cpp
)
