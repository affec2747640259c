// Any typed line either reads as a number or is answered; nothing crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keyboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const acidbase::LineNumber n = acidbase::readLineNumber(line);
    if (n.kind != acidbase::LineNumber::Kind::Value && n.value != 0) __builtin_trap();
    return 0;
}
