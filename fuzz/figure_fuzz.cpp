// Any figure string is read and drawn without a fault; the reader stops at
// what it does not know.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/figure.hpp"
#include "console/screen.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 4096) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)acidbase::readFigure(text);
    static acidbase::Screen screen = [] {
        acidbase::Screen s;
        s.setMode(acidbase::ScreenMode::Graphics);
        return s;
    }();
    screen.drawFigure(text);
    const acidbase::Pen& pen = screen.pen();
    if (pen.colour < 0 || pen.colour > 15) __builtin_trap();
    return 0;
}
