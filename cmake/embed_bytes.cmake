# Writes the bytes of INPUT as a C++ array NAME (and NAME_size) in the
# namespace NAMESPACE, into OUTPUT: data built into the program, so that it
# reads no file at run time.
#   cmake -DINPUT=... -DOUTPUT=... -DNAME=... -DNAMESPACE=... -P embed_bytes.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}" "// Made by the build from ${INPUT}; not edited by hand.\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\n\nextern const unsigned char ${NAME}[] = {\n    ${bytes}\n};\nextern const std::size_t ${NAME}_size = ${size};\n\n} // namespace ${NAMESPACE}\n")
