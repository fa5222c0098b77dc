# The time that release files carry, so that the same commit gives the same
# bytes whatever the folder and the hour: SOURCE_DATE_EPOCH from the
# environment when it is set (the reproducible-builds convention), else the
# time of the commit being built: as `git archive` wrote it into
# cmake/commit-time.txt (its export-subst attribute), or as git tells it in
# a checkout; else (a tree with neither) the date of this version's
# changelog entry. Sets DATL2TXT_SOURCE_DATE_EPOCH, in seconds since 1970
# (UTC).
set(DATL2TXT_CHANGELOG_EPOCH 1797206400) # DATL2TXT_RELEASE_DATE (Packaging.cmake) in seconds

# In a checkout the file holds its placeholder, which is no time. It is read
# before git is asked, because an archive unpacked inside another checkout
# would otherwise get that checkout's time.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/commit-time.txt archived_time LIMIT_COUNT 1)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(DATL2TXT_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(archived_time MATCHES "^[0-9]+$")
  set(DATL2TXT_SOURCE_DATE_EPOCH ${archived_time})
else()
  find_package(Git QUIET)
  set(commit_time "")
  if(GIT_FOUND)
    # Outside a git checkout this prints nothing, which is no time.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE commit_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(commit_time MATCHES "^[0-9]+$")
    set(DATL2TXT_SOURCE_DATE_EPOCH ${commit_time})
  else()
    set(DATL2TXT_SOURCE_DATE_EPOCH ${DATL2TXT_CHANGELOG_EPOCH})
  endif()
endif()
if(NOT DATL2TXT_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH must be whole seconds since 1970, not '${DATL2TXT_SOURCE_DATE_EPOCH}'")
endif()
