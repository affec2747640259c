# Writes the manual page and the copyright file for one installed form, so
# that both name the documentation where that form put it. Run as a script
# (cmake -P) when installing and again by CPack for each package:
#   SOURCE_DIR  the project's sources
#   SCDOC, GZIP the tools of the manual page; without them, only the copyright
#   EPOCH       the release's time (the manual page's date)
#   DOCDIR      the documentation folder as the texts name it
#   UNDER       what DOCDIR is relative to, as words, or empty
#   LOOK        the folder the documentation is really in, to see which
#               files are compressed there
#   OUT         the folder to write acidbase.1.gz and copyright into
foreach(var SOURCE_DIR EPOCH DOCDIR LOOK OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "texts.cmake: ${var} not given")
  endif()
endforeach()

# A file's name as it is there: Debian compresses the larger documents.
function(installed_name out name)
  if(EXISTS "${LOOK}/${name}.gz")
    set(name "${name}.gz")
  endif()
  set(${out} "${DOCDIR}/${name}" PARENT_SCOPE)
endfunction()
set(ACIDBASE_DOCDIR "${DOCDIR}")
set(ACIDBASE_UNDER "${UNDER}")
installed_name(ACIDBASE_README README.md)
installed_name(ACIDBASE_TERMINAL_NOTES terminal.md)
installed_name(ACIDBASE_FONT_NOTES FONT-LICENSE.txt)
set(ACIDBASE_COPYRIGHT "${DOCDIR}/copyright")

# The font's licence text, in Debian's machine-readable form, from the one
# copy of it that sits beside the font.
file(STRINGS "${SOURCE_DIR}/src/console/FONT-LICENSE.txt" font_licence)
set(ACIDBASE_OFL_TEXT "")
set(past_notes FALSE)
foreach(line IN LISTS font_licence)
  if(NOT past_notes)
    if(line MATCHES "^-+$")
      set(past_notes TRUE)
    endif()
    continue()
  endif()
  string(STRIP "${line}" stripped)
  if(stripped STREQUAL "")
    string(APPEND ACIDBASE_OFL_TEXT " .\n")
  else()
    string(REGEX REPLACE "[ \t]+$" "" line "${line}")
    string(APPEND ACIDBASE_OFL_TEXT " ${line}\n")
  endif()
endforeach()
string(REGEX REPLACE "\n$" "" ACIDBASE_OFL_TEXT "${ACIDBASE_OFL_TEXT}")

file(MAKE_DIRECTORY "${OUT}")
configure_file("${SOURCE_DIR}/packaging/copyright.in" "${OUT}/copyright" @ONLY)
if(NOT SCDOC OR NOT GZIP)
  return()
endif()
configure_file("${SOURCE_DIR}/packaging/acidbase.1.scd" "${OUT}/acidbase.1.scd" @ONLY)
# scdoc dates the page from SOURCE_DATE_EPOCH: the release's, not today.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${EPOCH}" "${SCDOC}"
                INPUT_FILE "${OUT}/acidbase.1.scd" OUTPUT_FILE "${OUT}/acidbase.1"
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND "${GZIP}" -9 -n -f "${OUT}/acidbase.1" COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE "${OUT}/acidbase.1.scd")
