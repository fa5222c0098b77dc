# Runs print_code_lines natively and, under qemu-i386, from the 32-bit x86
# build, and fails unless both write the same bytes.
find_program(QEMU_I386 qemu-i386 REQUIRED)
execute_process(COMMAND ${NATIVE} ${WORK_DIR}/code_lines.native COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${QEMU_I386} ${I386} ${WORK_DIR}/code_lines.i386 COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${WORK_DIR}/code_lines.native size)
if(size LESS 65536)
  message(FATAL_ERROR "the native build wrote only ${size} bytes")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
                  ${WORK_DIR}/code_lines.native ${WORK_DIR}/code_lines.i386
                RESULT_VARIABLE differ)
if(differ)
  message(FATAL_ERROR "the 32-bit x86 build renders some codes differently")
endif()
message(STATUS "all 65536 codes render alike (${size} bytes)")
