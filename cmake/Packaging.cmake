# Installing and packaging, with the one project version throughout.
#
# Windows: `cmake --build --preset windows-x86 --target package` gives a zip
# holding datl2txt.exe and USAGE.txt side by side (UTF-8 with a byte order
# mark and CR LF line ends, so that Notepad on every Windows shows it).
#
# Linux: `cmake --install` puts the program in <prefix>/bin and its manual
# page in <prefix>/share/man/man1; `cmake --build --preset release --target
# package` gives a Debian package of both under /usr.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME datl2txt)
set(CPACK_PACKAGE_VENDOR "datl2txt developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts a data logger's datl.bin into the text file dat.txt")
set(DATL2TXT_MAINTAINER "datl2txt developers <datl2txt@example.org>" CACHE STRING
    "Maintainer named in the Debian package")

if(WIN32)
  install(TARGETS datl2txt RUNTIME DESTINATION .)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/USAGE.txt ${PROJECT_BINARY_DIR}/USAGE.txt
                 @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/USAGE.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME windows-x86)
  else()
    set(CPACK_SYSTEM_NAME windows-x64)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS datl2txt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/packaging/datl2txt.1.in ${PROJECT_BINARY_DIR}/datl2txt.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/datl2txt.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DATL2TXT_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_PACKAGE_DESCRIPTION
      "datl2txt reads the sample file datl.bin (signed 16-bit little-endian codes)
in the current directory and writes dat.txt: three header lines, then one
decimal value per sample with six significant digits and CR LF line ends,
as the established analysis tools expect. It shows a Japanese start message
and progress messages as Shift_JIS bytes.")
  # The program is linked statically, so the package depends on nothing.
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
