# Run by CPack after it has staged the files of a package and before it makes
# the package (CPACK_PRE_BUILD_SCRIPTS): every folder in the staging area gets
# mode 755, whatever the builder's umask. CPack makes these folders itself,
# so their modes would otherwise follow the umask (0750 under 027, 0700 under
# 077), and the package's bytes with them; the files in them are installed
# with fixed modes already (644, and 755 for the program).
file(GLOB_RECURSE entries LIST_DIRECTORIES true ${CPACK_TEMPORARY_DIRECTORY}/*)
foreach(entry IN LISTS entries ITEMS ${CPACK_TEMPORARY_DIRECTORY})
  if(IS_DIRECTORY ${entry} AND NOT IS_SYMLINK ${entry})
    file(CHMOD ${entry} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                              WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
