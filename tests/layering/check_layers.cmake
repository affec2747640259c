# Reads every include under SOURCE_DIR (a src/ tree) and checks it against
# the layers' arrows:
#   chapters -> kit -> console, quiz (the self-test) -> kit, console,
#   shell -> chapters, quiz, kit, console,
#   hosts -> console, main -> shell, hosts, console (its messages);
#   inside hosts/: window, web and terminal may use audio, picture and keys, and
#   no host uses another host;
#   export (the handouts: the lessons run on the headless host, their pages
#   written as pictures and text, and the self-test's sheet) -> shell, quiz,
#   kit, console, hosts/headless, hosts/picture, and main -> export.
# console/, kit/, chapters/, quiz/ and shell/ include only the standard library.
# Prints one line a wrong include and fails if there is any.
#   cmake -DSOURCE_DIR=... -P check_layers.cmake

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "give -DSOURCE_DIR=<the src folder>")
endif()

set(allowed_console console)
set(allowed_kit kit console)
set(allowed_chapters chapters kit console)
set(allowed_quiz quiz kit console)
set(allowed_shell shell chapters quiz kit console)
set(allowed_main shell export console hosts/headless hosts/terminal hosts/window hosts/web hosts/audio hosts/picture)
set(allowed_export export shell quiz kit console hosts/headless hosts/picture)
set(allowed_hosts/audio hosts/audio console)
set(allowed_hosts/picture hosts/picture console)
set(allowed_hosts/keys hosts/keys console)
set(allowed_hosts/headless hosts/headless console)
set(allowed_hosts/terminal hosts/terminal hosts/audio hosts/picture hosts/keys console)
set(allowed_hosts/window hosts/window hosts/audio hosts/picture hosts/keys console)
set(allowed_hosts/web hosts/web hosts/audio hosts/picture hosts/keys console)
set(pure_layers console kit chapters quiz shell)

# The C++ standard library, C++20.
set(standard_headers
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
  climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem
  format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator
  latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
  stdexcept stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex
  typeinfo unordered_map unordered_set utility valarray variant vector version)

# The folder a path under src/ belongs to: hosts/<host>, main, or the layer.
function(folder_of path out)
  if(path MATCHES "^hosts/([^/]+)/")
    set(${out} "hosts/${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(path MATCHES "^[a-z_]*main\\.cpp$")  # main.cpp, and the web page's own
    set(${out} main PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.h")
list(SORT files)
set(faults 0)
foreach(file IN LISTS files)
  folder_of("${file}" from)
  if(NOT DEFINED allowed_${from})
    message("${file}: in no layer the design names")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(kind "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    if(kind STREQUAL "<")
      if(from IN_LIST pure_layers AND NOT header IN_LIST standard_headers)
        message("${file}: includes <${header}>, not of the standard library")
        math(EXPR faults "${faults} + 1")
      endif()
      continue()
    endif()
    if(NOT header MATCHES "/")
      continue()  # beside the file itself
    endif()
    folder_of("${header}" to)
    if(NOT to IN_LIST allowed_${from})
      message("${file}: includes \"${header}\": ${from} does not use ${to}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} faults against the layers' arrows in ${count} files read")
endif()
message("${count} files read keep to the layers' arrows")
