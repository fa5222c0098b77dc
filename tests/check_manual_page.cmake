# Fails unless groff, checking the manual page PAGE with every warning on,
# reports nothing. With UTF8 set, the page is UTF-8 text (the Japanese
# one), read through preconv and laid out for a UTF-8 terminal, as man
# shows it.
cmake_minimum_required(VERSION 3.25)
find_program(GROFF groff REQUIRED)
set(options "")
if(UTF8)
  set(options -k -Tutf8)
endif()
execute_process(COMMAND ${GROFF} ${options} -man -ww -z ${PAGE}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
if(failed OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff reports on ${PAGE}:\n${out}")
endif()
