# Run by CPack on the staged files of the tarball before it packs them.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(docs "${stage}/${CPACK_ACIDBASE_DOCDIR}")

# The program stripped as Debian's own tools do, without the compiler's notes.
set(program "${stage}/${CPACK_ACIDBASE_BINDIR}/acidbase")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "stage.cmake: no program staged at ${program}")
endif()
execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded "${program}"
                COMMAND_ERROR_IS_FATAL ANY)

# Unpacked anywhere: the manual page names the folders as they are in the archive.
set(texts "${CPACK_TOPLEVEL_DIRECTORY}/texts")
execute_process(COMMAND "${CMAKE_COMMAND}" ${CPACK_ACIDBASE_TEXTS_ARGS}
                "-DDOCDIR=${CPACK_ACIDBASE_DOCDIR}" "-DUNDER= under the folder the archive was unpacked into"
                "-DLOOK=${docs}" "-DOUT=${texts}"
                -P "${CPACK_ACIDBASE_SOURCE_DIR}/texts.cmake" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${texts}/acidbase.1.gz" "${stage}/${CPACK_ACIDBASE_MANDIR}/man1/acidbase.1.gz")

# The same modes whatever the umask: folders 0755, files 0644, the program 0755.
file(CHMOD_RECURSE "${stage}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
