# SPDX-License-Identifier: Apache-2.0
# Run by cpack on the staged package tree before it is archived. Programs
# lose their symbol tables and the compiler's notes (.comment, .note), as
# Debian strips them; the build-id and the hardening properties stay, in
# sections of their own names.
file(GLOB kit_programs ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/bin/*)
if(NOT kit_programs)
  message(FATAL_ERROR "no programs in the staged package tree ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS kit_programs)
  execute_process(
    COMMAND ${CPACK_KIT_STRIP} --remove-section=.comment --remove-section=.note ${program}
    COMMAND_ERROR_IS_FATAL ANY)
endforeach()
