# Builds the Debian package of the build BUILD_DIR into WORK_DIR with CPack
# and fails unless it holds exactly the program, its manual pages (English
# and Japanese), copyright file, changelog, example and lintian override under /usr,
# its control fields name
# the package, VERSION, a maintainer, a section and a description, and
# LINTIAN (when given) finds no error and no warning in it. The program is
# linked statically, so the package must depend on nothing and the program
# must need no library.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CPACK} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB debs ${WORK_DIR}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one .deb in ${WORK_DIR}, found: ${debs}")
endif()
get_filename_component(name ${debs} NAME)
if(NOT name MATCHES "^datl2txt_${VERSION}_[a-z0-9]+\\.deb$")
  message(FATAL_ERROR "unexpected package file name ${name}")
endif()

execute_process(COMMAND dpkg-deb --fsys-tarfile ${debs} COMMAND tar -t
                OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(files "")
foreach(entry IN LISTS listing)
  if(NOT entry MATCHES "/$")
    list(APPEND files "${entry}")
  endif()
endforeach()
list(SORT files)
set(expected ./usr/bin/datl2txt ./usr/share/doc/datl2txt/changelog.gz ./usr/share/doc/datl2txt/copyright
             ./usr/share/doc/datl2txt/examples/datl.bin ./usr/share/doc/datl2txt/examples/expected-dat.txt
             ./usr/share/lintian/overrides/datl2txt ./usr/share/man/ja/man1/datl2txt.1.gz
             ./usr/share/man/man1/datl2txt.1.gz)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "package files: ${files}; expected: ${expected}")
endif()

execute_process(COMMAND dpkg-deb -f ${debs} OUTPUT_VARIABLE control COMMAND_ERROR_IS_FATAL ANY)
foreach(field "Package: datl2txt" "Version: ${VERSION}" "Maintainer: [^\n]+<[^\n]+@[^\n]+>"
              "Section: [a-z]+" "Description: [^\n]+\n [^\n]+")
  if(NOT control MATCHES "(^|\n)${field}")
    message(FATAL_ERROR "control field missing or wrong, wanted ${field}:\n${control}")
  endif()
endforeach()
if(control MATCHES "(^|\n)(Pre-)?Depends:")
  message(FATAL_ERROR "the program is linked statically, so the package must depend on nothing:\n${control}")
endif()
execute_process(COMMAND dpkg-deb -x ${debs} ${WORK_DIR}/root COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND readelf -d ${WORK_DIR}/root/usr/bin/datl2txt
                OUTPUT_VARIABLE dynamic COMMAND_ERROR_IS_FATAL ANY)
if(dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "the packaged program needs shared libraries:\n${dynamic}")
endif()
if(LINTIAN)
  # Informational and pedantic notes are shown, but only errors and
  # warnings fail.
  execute_process(COMMAND ${LINTIAN} --fail-on error,warning --info --pedantic ${debs}
                  OUTPUT_VARIABLE report ERROR_VARIABLE report RESULT_VARIABLE lintian_failed)
  message(STATUS "lintian:\n${report}")
  if(lintian_failed)
    message(FATAL_ERROR "lintian finds errors or warnings in ${name}")
  endif()
endif()
message(STATUS "${name}: files and control fields as expected")
