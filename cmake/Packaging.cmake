# `cmake --build --preset windows-x86 --target package` gives a zip with the
# program and a short text on how to use it (CR LF line ends for Notepad).
install(TARGETS datl2txt RUNTIME DESTINATION .)
configure_file(${PROJECT_SOURCE_DIR}/packaging/USAGE.txt ${PROJECT_BINARY_DIR}/USAGE.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/USAGE.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME datl2txt)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME windows-x86)
  else()
    set(CPACK_SYSTEM_NAME windows-x64)
  endif()
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
