# Run by CPack on the staged files of each package before it packs them.
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
if(CPACK_GENERATOR STREQUAL "DEB")
  set(prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
else()
  set(prefix "")
endif()
set(root "${stage}${prefix}")
set(docs "${root}/${CPACK_ACIDBASE_DOCDIR}")

# The program stripped as Debian's own tools do, without the compiler's notes.
set(program "${root}/${CPACK_ACIDBASE_BINDIR}/acidbase")
if(NOT EXISTS "${program}")
  message(FATAL_ERROR "stage.cmake: no program staged at ${program}")
endif()
execute_process(COMMAND strip --remove-section=.comment --remove-section=.note --strip-unneeded "${program}"
                COMMAND_ERROR_IS_FATAL ANY)

if(CPACK_GENERATOR STREQUAL "DEB")
  # Debian's own files, and its documentation compressed above 4 kB.
  file(GLOB documents LIST_DIRECTORIES false "${docs}/*")
  foreach(document IN LISTS documents)
    file(SIZE "${document}" size)
    if(size GREATER 4096 AND NOT document MATCHES "/copyright$|\\.gz$")
      execute_process(COMMAND "${CPACK_ACIDBASE_GZIP}" -9 -n "${document}" COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endforeach()
  execute_process(COMMAND "${CPACK_ACIDBASE_GZIP}" -9 -n -c "${CPACK_ACIDBASE_SOURCE_DIR}/changelog"
                  OUTPUT_FILE "${docs}/changelog.Debian.gz" COMMAND_ERROR_IS_FATAL ANY)
  file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
  file(COPY_FILE "${CPACK_ACIDBASE_SOURCE_DIR}/lintian-overrides" "${root}/share/lintian/overrides/acidbase")
  set(docdir "${prefix}/${CPACK_ACIDBASE_DOCDIR}")
  set(under "")
else()
  # Unpacked anywhere: the texts name the folders as they are in the archive.
  set(docdir "${CPACK_ACIDBASE_DOCDIR}")
  set(under " under the folder the archive was unpacked into")
endif()
set(texts "${CPACK_TOPLEVEL_DIRECTORY}/texts")
execute_process(COMMAND "${CMAKE_COMMAND}" ${CPACK_ACIDBASE_TEXTS_ARGS}
                "-DDOCDIR=${docdir}" "-DUNDER=${under}" "-DLOOK=${docs}" "-DOUT=${texts}"
                -P "${CPACK_ACIDBASE_SOURCE_DIR}/texts.cmake" COMMAND_ERROR_IS_FATAL ANY)
file(COPY_FILE "${texts}/acidbase.1.gz" "${root}/${CPACK_ACIDBASE_MANDIR}/man1/acidbase.1.gz")
file(COPY_FILE "${texts}/copyright" "${docs}/copyright")

# The same modes whatever the umask: folders 0755, files 0644, the program 0755.
file(CHMOD_RECURSE "${stage}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(CHMOD "${program}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
