# Writes the manual page for one installed form, so that it names the
# documentation where that form put it. Run as a script (cmake -P) when
# installing and again by CPack for the tarball:
#   SOURCE_DIR  the project's sources
#   EPOCH       the release's time (the manual page's date)
#   VERSION     the release
#   PARTS       the folder of the parts made from the option table
#   GZIP        the compressor
#   DOCDIR      the documentation folder as the page names it
#   UNDER       what DOCDIR is relative to, as words, or empty
#   LOOK        the folder the documentation is really in, to see which
#               files are compressed there
#   OUT         the folder to write acidbase.1.gz into
foreach(var SOURCE_DIR EPOCH VERSION PARTS GZIP DOCDIR LOOK OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "texts.cmake: ${var} not given")
  endif()
endforeach()

# A path as roff sets it: its minus signs typed as they are, in every locale.
function(roff_path out path)
  string(REPLACE "\\" "\\e" path "${path}")
  string(REPLACE "-" "\\-" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# A file's name as it is there: Debian compresses the larger documents.
function(installed_name out name)
  if(EXISTS "${LOOK}/${name}.gz")
    set(name "${name}.gz")
  endif()
  roff_path(path "${DOCDIR}/${name}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()
roff_path(ACIDBASE_DOCDIR "${DOCDIR}")
set(ACIDBASE_UNDER "${UNDER}")
installed_name(ACIDBASE_README README.md)
installed_name(ACIDBASE_TERMINAL_NOTES terminal.md)
installed_name(ACIDBASE_FONT_NOTES FONT-LICENSE.txt)
roff_path(ACIDBASE_COPYRIGHT "${DOCDIR}/copyright")
set(ACIDBASE_VERSION "${VERSION}")
# The release's date, not today's.
execute_process(COMMAND date -u -d "@${EPOCH}" +%Y-%m-%d OUTPUT_VARIABLE ACIDBASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
foreach(part synopsis options rules)
  string(TOUPPER "${part}" name)
  file(READ "${PARTS}/${part}.roff" ACIDBASE_${name})
  string(REGEX REPLACE "\n$" "" ACIDBASE_${name} "${ACIDBASE_${name}}")
endforeach()

file(MAKE_DIRECTORY "${OUT}")
configure_file("${SOURCE_DIR}/packaging/acidbase.1.in" "${OUT}/acidbase.1" @ONLY)
execute_process(COMMAND "${GZIP}" -9 -n -f "${OUT}/acidbase.1" COMMAND_ERROR_IS_FATAL ANY)
