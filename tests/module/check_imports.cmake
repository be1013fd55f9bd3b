# Fails when the shared library reaches for a way to print, to touch files,
# to end the process or to throw: the module runs inside someone else's
# program, reports nothing and has no exceptions, so none of these belongs in
# its dynamic symbol table. Catching (__cxa_begin_catch) is fine, and so are
# operator new and delete; the sanitizers' own run-time is left out.
execute_process(COMMAND nm -D --undefined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()

set(prints
  "printf|fprintf|vprintf|vfprintf|dprintf|vdprintf|__printf_chk|__fprintf_chk|__vprintf_chk"
  "__vfprintf_chk|__dprintf_chk|wprintf|fwprintf|vwprintf|vfwprintf"
  "puts|fputs|fputs_unlocked|putchar|putchar_unlocked|fputc|fputc_unlocked|putc|putc_unlocked"
  "putwchar|fputwc|fputws|fwrite|fwrite_unlocked|fflush|write|writev|pwrite|pwrite64"
  "perror|psignal|syslog|vsyslog|__syslog_chk|err|errx|warn|warnx|verr|verrx|vwarn|vwarnx"
  "error|error_at_line|fopen|fopen64|freopen|open|open64|openat|creat")
set(exits
  "exit|_exit|_Exit|quick_exit|abort|raise|kill|__assert_fail|__assert_perror_fail|__assert"
  "_ZSt9terminatev")
set(throws "__cxa_throw|__cxa_rethrow|__cxa_allocate_exception")
string(REPLACE ";" "|" exact "${prints};${exits};${throws}")
# The standard streams and output operators, and the library's throwing helpers
# (std::__throw_length_error and the like).
set(prefixes "_ZSt4cout|_ZSt4cerr|_ZSt4clog|_ZSt5wcout|_ZSt5wcerr|_ZSt5wclog|_ZNSo|_ZStlsI|_ZSt[0-9]+__throw_")

string(REGEX MATCHALL "[^\n]+" lines "${out}")
set(bad "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^ *[A-Za-z] +" "" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  if(name MATCHES "^__(asan|ubsan|lsan|sanitizer)_")
    continue()
  endif()
  if(name MATCHES "^(${exact})$" OR name MATCHES "^(${prefixes})")
    list(APPEND bad "${name}")
  endif()
endforeach()
if(bad)
  string(REPLACE ";" ", " bad "${bad}")
  message(FATAL_ERROR "the module imports what prints, exits or throws: ${bad}")
endif()
message(STATUS "the module imports nothing that prints, exits or throws")
