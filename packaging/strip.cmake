# Run by CPack on the staged files before it packs them: strips the program
# as Debian's own tools do, without the compiler's notes.
file(GLOB_RECURSE programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/acidbase")
list(FILTER programs INCLUDE REGEX "/bin/acidbase$")
foreach(program IN LISTS programs)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
if(NOT programs)
  message(FATAL_ERROR "strip.cmake: no program staged under ${CPACK_TEMPORARY_DIRECTORY}")
endif()
