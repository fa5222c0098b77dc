# Run by CPack (the External generator, with the release files staged in
# CPACK_TEMPORARY_DIRECTORY): zips them as anyone who builds the same commit
# gets them, byte for byte. Every file carries the time SOURCE_DATE_EPOCH
# (in UTC), the files go in in name order (the example folder's among them),
# without folder entries, and
# without the extra fields that would record the builder's user and group
# and exact times (zip -X). Permissions are the installed ones.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not set")
endif()
file(GLOB_RECURSE files RELATIVE ${CPACK_TEMPORARY_DIRECTORY} ${CPACK_TEMPORARY_DIRECTORY}/*)
list(SORT files)
execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${files}
                WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
set(zip_file ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip)
file(REMOVE ${zip_file})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC0 ${CPACK_DATL2TXT_ZIP} -X -D -q ${zip_file} ${files}
                WORKING_DIRECTORY ${CPACK_TEMPORARY_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
set(CPACK_EXTERNAL_BUILT_PACKAGES ${zip_file})
