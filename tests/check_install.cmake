# Installs the build BUILD_DIR into a fresh prefix under WORK_DIR, as
# `cmake --install --prefix` does for a user, and fails unless the program
# lands in bin/, its compressed manual pages in share/man/man1/ and
# share/man/ja/man1/ and the
# copyright file, changelog and example in share/doc/datl2txt/, and the installed
# program converts INPUT exactly as PROGRAM (the build tree's) does.
cmake_minimum_required(VERSION 3.25)
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
list(SORT installed)
set(expected bin/datl2txt share/doc/datl2txt/changelog.gz share/doc/datl2txt/copyright
             share/doc/datl2txt/examples/datl.bin share/doc/datl2txt/examples/expected-dat.txt
             share/man/ja/man1/datl2txt.1.gz share/man/man1/datl2txt.1.gz)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed files: ${installed}; expected: ${expected}")
endif()

foreach(side installed built)
  file(MAKE_DIRECTORY ${WORK_DIR}/${side})
  file(COPY_FILE ${INPUT} ${WORK_DIR}/${side}/datl.bin)
endforeach()
execute_process(COMMAND ${prefix}/bin/datl2txt WORKING_DIRECTORY ${WORK_DIR}/installed
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${PROGRAM} WORKING_DIRECTORY ${WORK_DIR}/built
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${WORK_DIR}/built/dat.txt size)
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                  ${WORK_DIR}/built/dat.txt ${WORK_DIR}/installed/dat.txt
                RESULT_VARIABLE differ)
if(differ OR size LESS 14)
  message(FATAL_ERROR "the installed program's dat.txt differs from the built program's")
endif()
message(STATUS "installed program converts ${INPUT} exactly (${size} bytes)")
