# SPDX-License-Identifier: Apache-2.0
# Read by cpack before it makes the package. Every time stamp in the
# package (the archive members and the files in them) is the time of the
# commit the package is made from, so two builds of one commit give the
# same bytes. A SOURCE_DATE_EPOCH set by the caller wins; outside a git
# checkout the date of the newest changelog entry stands in.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C ${CPACK_KIT_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE kit_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE kit_git_failed ERROR_QUIET)
  if(kit_git_failed OR NOT kit_epoch MATCHES "^[0-9]+$")
    execute_process(
      COMMAND dpkg-parsechangelog -l ${CPACK_KIT_CHANGELOG} -S Timestamp
      OUTPUT_VARIABLE kit_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${kit_epoch})
endif()
