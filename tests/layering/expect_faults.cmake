# The layer check run on a small tree with every kind of fault: it must fail
# and name each wrong include, and only those.
#   cmake -DCHECK=check_layers.cmake -DSOURCE_DIR=fixture/src -P expect_faults.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR} -P ${CHECK}
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the check passed a tree against the arrows:\n${out}")
endif()
set(expected
  "console/screen.hpp: includes <SDL.h>, not of the standard library"
  "console/screen.hpp: includes \"hosts/window/window_host.hpp\": console does not use hosts/window"
  "gadgets/gadget.hpp: in no layer the design names"
  "hosts/terminal/terminal_host.cpp: includes \"hosts/headless/headless_host.hpp\": hosts/terminal does not use hosts/headless"
  "hosts/terminal/terminal_host.cpp: includes \"hosts/window/key_events.hpp\": hosts/terminal does not use hosts/window"
  "shell/shell.cpp: includes \"hosts/headless/headless_host.hpp\": shell does not use hosts/headless"
  "shell/shell.cpp: includes <termios.h>, not of the standard library"
  "quiz/self_test.cpp: includes \"shell/lessons.hpp\": quiz does not use shell"
  "in 7 files read"
)
foreach(line IN LISTS expected)
  string(FIND "${out}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "not reported: ${line}\n--- the check said:\n${out}")
  endif()
endforeach()
string(REGEX MATCHALL "includes [<\"]" reported "${out}")
list(LENGTH reported n)
if(NOT n EQUAL 7)
  message(FATAL_ERROR "${n} includes reported, 7 are wrong:\n${out}")
endif()
