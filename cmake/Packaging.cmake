# Installing and packaging, with the one project version throughout.
#
# Windows: `cmake --build --preset windows-x86 --target package` gives a zip
# holding datl2txt.exe, the usage texts USAGE.txt (English) and USAGE-ja.txt
# (Japanese), both UTF-8 with a byte order mark and CR LF line ends, so that
# Notepad on every Windows from XP on shows them, and LICENSE.txt (CR LF)
# side by side, and the folder example: the bundled datl.bin and what dat.txt
# must be for it (expected-dat.txt), to try the program on.
#
# Linux: `cmake --install` puts the program in <prefix>/bin, its manual page
# (gzip-compressed) in <prefix>/share/man/man1 and the Japanese one in
# <prefix>/share/man/ja/man1, and the copyright file and
# changelog in <prefix>/share/doc/datl2txt, with the example (datl.bin and
# expected-dat.txt) in its examples folder; `cmake --build --preset release
# --target package` gives a Debian package of all of these under /usr, with
# the lintian override that the static link needs.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME datl2txt)
set(CPACK_PACKAGE_VENDOR "datl2txt developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts a data logger's datl.bin into the text file dat.txt")
set(DATL2TXT_MAINTAINER "datl2txt developers <datl2txt@example.org>" CACHE STRING
    "Maintainer named in the Debian package")

if(WIN32)
  install(TARGETS datl2txt RUNTIME DESTINATION .)
  foreach(usage USAGE.txt USAGE-ja.txt)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/${usage} ${PROJECT_BINARY_DIR}/${usage}
                   @ONLY NEWLINE_STYLE CRLF)
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/USAGE.txt ${PROJECT_BINARY_DIR}/USAGE-ja.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
          DESTINATION .)
  set(example_destination example)
  # CPack stages the files; cmake/ReleaseZip.cmake zips them with Info-ZIP's
  # zip, which can leave out the builder's user and group.
  find_program(ZIP_PROGRAM zip REQUIRED)
  set(CPACK_GENERATOR External)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_REQUESTED_VERSIONS "1.0")
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/ReleaseZip.cmake)
  set(CPACK_DATL2TXT_ZIP ${ZIP_PROGRAM})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CPACK_SYSTEM_NAME windows-x86)
  else()
    set(CPACK_SYSTEM_NAME windows-x64)
  endif()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  install(TARGETS datl2txt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The date of this version's entry in the Debian changelog.
  set(DATL2TXT_RELEASE_DATE "Mon, 14 Dec 2026 00:00:00 +0000")
  configure_file(${PROJECT_SOURCE_DIR}/packaging/datl2txt.1.in ${PROJECT_BINARY_DIR}/datl2txt.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/datl2txt.ja.1.in ${PROJECT_BINARY_DIR}/datl2txt.ja.1 @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
  # The manual page and the changelog compressed as Debian wants them: gzip
  # -9 without a name or time stamp, so every build gives the same bytes.
  set(compressed "")
  foreach(file datl2txt.1 datl2txt.ja.1 changelog)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${file}.gz
                       COMMAND gzip -9nc ${file} > ${file}.gz
                       DEPENDS ${PROJECT_BINARY_DIR}/${file}
                       WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)
    list(APPEND compressed ${PROJECT_BINARY_DIR}/${file}.gz)
  endforeach()
  add_custom_target(compressed_docs ALL DEPENDS ${compressed})
  install(FILES ${PROJECT_BINARY_DIR}/datl2txt.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/datl2txt.ja.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/ja/man1
          RENAME datl2txt.1.gz)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/datl2txt)
  set(example_destination ${CMAKE_INSTALL_DATAROOTDIR}/doc/datl2txt/examples)
  # Only the Debian package carries the lintian override.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME datl2txt
          COMPONENT debian EXCLUDE_FROM_ALL)
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${PROJECT_BINARY_DIR};datl2txt;ALL;/" "${PROJECT_BINARY_DIR};datl2txt;debian;/")
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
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
and progress messages: in UTF-8 on a terminal whose locale is UTF-8, and as
the established Shift_JIS bytes into pipes and files.")
  # The program is linked statically, so the package depends on nothing.
  set(CPACK_STRIP_FILES ON)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebMemberModes.cmake)
endif()
# The example to try the program on: the bundled datl.bin (4,000 samples of
# a slow wave with noise) and the dat.txt it must give, which the tests
# hold as fixed data.
install(FILES ${PROJECT_SOURCE_DIR}/examples/datl.bin DESTINATION ${example_destination})
install(FILES ${PROJECT_SOURCE_DIR}/tests/data/example-dat.txt DESTINATION ${example_destination}
        RENAME expected-dat.txt)
# Folder modes in every package are 755 whatever the builder's umask.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/StagedModes.cmake)
# Release files rebuild bit for bit: every package carries the release
# time (cmake/SourceDateEpoch.cmake) and owners, order and permissions that
# do not depend on who builds them or where.
include(cmake/SourceDateEpoch.cmake)
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
               ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
include(CPack)
