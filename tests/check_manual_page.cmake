# Fails unless groff, checking the manual page PAGE with every warning on,
# reports nothing.
cmake_minimum_required(VERSION 3.25)
find_program(GROFF groff REQUIRED)
execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
                OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE failed)
if(failed OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff reports on ${PAGE}:\n${out}")
endif()
