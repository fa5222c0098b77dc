# Runs print_code_lines of this build (REFERENCE) and of another build
# (CANDIDATE, a command list, perhaps behind an emulator) and fails unless
# both write the same bytes for every code. NAME says what the other build is.
# CANDIDATE separates its words with "|".
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" CANDIDATE "${CANDIDATE}")
execute_process(COMMAND ${REFERENCE} ${WORK_DIR}/code_lines.reference COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CANDIDATE} ${WORK_DIR}/code_lines.candidate COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${WORK_DIR}/code_lines.reference size)
if(size LESS 65536)
  message(FATAL_ERROR "the reference build wrote only ${size} bytes")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                  ${WORK_DIR}/code_lines.reference ${WORK_DIR}/code_lines.candidate
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the ${NAME} build renders some codes differently")
endif()
message(STATUS "all 65536 codes render alike in the ${NAME} build (${size} bytes)")
