# Writes the release's source tarball, OUT, of the commit checked out in
# SOURCE_DIR, named NAME/ inside. The blobs are taken from git as they are
# stored, so neither the builder's git configuration (autocrlf, filters,
# attributes, tar.umask) nor the umask changes a byte: modes are the
# commit's (0644, or 0755 for what is executable), folders 0755, owner root,
# every time the commit's.
#   cmake -DGIT=... -DSOURCE_DIR=... -DNAME=acidbase-1.0.0 -DOUT=....tar.gz -P source_tarball.cmake
foreach(var GIT SOURCE_DIR NAME OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "source_tarball.cmake: ${var} not given")
  endif()
endforeach()

function(git out)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" ${ARGN} OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

git(epoch log -1 --format=%ct HEAD)
string(STRIP "${epoch}" epoch)
# One line a file: mode, type, object and path; paths are not quoted with
# --format, and none of the project's has a newline.
git(listing ls-tree -r --full-tree "--format=%(objectmode) %(objecttype) %(objectname)	%(path)" HEAD)

get_filename_component(out_dir "${OUT}" DIRECTORY)
set(stage "${out_dir}/source-tarball")
file(REMOVE_RECURSE "${stage}")
set(dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(MAKE_DIRECTORY "${stage}/${NAME}")
string(REPLACE "\n" ";" entries "${listing}")
foreach(entry IN LISTS entries)
  if(entry STREQUAL "")
    continue()
  endif()
  if(NOT entry MATCHES "^([0-7]+) ([a-z]+) ([0-9a-f]+)\t(.*)$")
    message(FATAL_ERROR "source_tarball.cmake: cannot read '${entry}'")
  endif()
  set(mode ${CMAKE_MATCH_1})
  set(object ${CMAKE_MATCH_3})
  set(path "${stage}/${NAME}/${CMAKE_MATCH_4}")
  get_filename_component(parent "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(mode STREQUAL "120000")
    git(target cat-file blob ${object})
    file(CREATE_LINK "${target}" "${path}" SYMBOLIC)
  elseif(mode MATCHES "^1006|^1007")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" cat-file blob ${object} OUTPUT_FILE "${path}" COMMAND_ERROR_IS_FATAL ANY)
    if(mode STREQUAL "100755")
      file(CHMOD "${path}" PERMISSIONS ${dir_mode})
    else()
      file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  else()
    message(FATAL_ERROR "source_tarball.cmake: ${CMAKE_MATCH_4} is a ${CMAKE_MATCH_2}, which a tarball cannot hold")
  endif()
endforeach()
# Folders as the commit has them, whatever the umask made them.
file(GLOB_RECURSE folders LIST_DIRECTORIES true "${stage}/*")
foreach(folder IN LISTS folders ITEMS "${stage}/${NAME}")
  if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
    file(CHMOD "${folder}" PERMISSIONS ${dir_mode})
  endif()
endforeach()

execute_process(
  COMMAND tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner "--mtime=@${epoch}" -C "${stage}" -cf - "${NAME}"
  COMMAND gzip -9 -n
  OUTPUT_FILE "${OUT}" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE "${stage}")
