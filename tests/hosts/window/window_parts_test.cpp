// The window's decisions that need no display: how to draw, and how the
// picture lies in a Wayland buffer at any window size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/window/display_choice.hpp"
#include "hosts/window/wayland_display.hpp"

namespace acidbase::test {
namespace {

using namespace window;
using namespace picture;
using namespace std::chrono_literals;

TEST(WindowParts, TheWayToDrawIsTheUsersThenWhatAFrameCosts)
{
    struct Case {
        std::string_view named;
        RendererCost measured;
        Drawing want;
    };
    const std::vector<Case> cases = {
        {"opengl", {false, 10ms}, Drawing::Renderer},         // named: used as named, whatever it costs
        {"opengles2", {true, std::nullopt}, Drawing::Renderer},
        {"software", {false, 1ms}, Drawing::OwnPixels},       // the processor: the program's own painters
        {"", {false, 1ms}, Drawing::Renderer},                // a graphics card draws it cheaply
        {"", {false, 3ms}, Drawing::Renderer},
        {"", {false, 4ms}, Drawing::OwnPixels},               // OpenGL on the processor
        {"", {false, std::nullopt}, Drawing::OwnPixels},      // no renderer at all
        {"", {true, std::nullopt}, Drawing::OwnPixels},       // Wayland: its own painter
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseDrawing(c.named, c.measured), c.want) << "named '" << c.named << "'";
}

// The buffer holds the picture at whole-pixel zooms and the black around
// it at the same scale, so that the compositor's last step to the window
// puts it where the window's box is; and it stays small, however large the
// window, the compositor enlarging the rest.
TEST(WindowParts, AWaylandBufferIsThePictureAtAWholeZoomAndStaysSmall)
{
    using Layout = WaylandPainter::Layout;
    struct Case {
        Size window;
        bool square;
        Zoom zoom;
        Size buffer;
    };
    const std::vector<Case> cases = {
        {{640, 480}, false, {1, 1}, {640, 350}},
        {{1280, 960}, false, {2, 2}, {1280, 700}},
        {{1600, 1000}, false, {2, 2}, {1537, 700}},   // black bars left and right, at the buffer's scale
        {{1280, 1024}, false, {2, 2}, {1280, 748}},   // full screen on 5:4: bars above and below
        {{1920, 1080}, false, {2, 2}, {1708, 700}},   // held to the most pixels; the compositor does more
        {{3840, 2160}, false, {2, 2}, {1708, 700}},
        {{640, 350}, true, {1, 1}, {640, 350}},
        {{1000, 500}, true, {1, 1}, {1000, 500}},     // square pixels: the window's own pixels
        {{1280, 700}, true, {2, 2}, {1280, 700}},
        {{3840, 2160}, true, {2, 2}, {1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window.w) + "x" + std::to_string(c.window.h) + (c.square ? " square" : ""));
        const Layout layout = WaylandPainter::layoutFor(c.window, c.square, true);
        EXPECT_EQ(layout.zoom, c.zoom);
        EXPECT_EQ(layout.buffer, c.buffer);
        EXPECT_LE(static_cast<std::int64_t>(layout.buffer.w) * layout.buffer.h, WaylandPainter::mostBufferPixels);
        // The picture at its zoom, exactly where the window's box is once the
        // compositor has enlarged the buffer's source part to the window.
        EXPECT_EQ(layout.picture.w, pictureWidth * layout.zoom.x);
        EXPECT_EQ(layout.picture.h, pictureHeight * layout.zoom.y);
        const auto& from = layout.source;
        EXPECT_GE(from.x, 0.0);
        EXPECT_GE(from.y, 0.0);
        EXPECT_LE(from.x + from.w, layout.buffer.w + 1e-6);
        EXPECT_LE(from.y + from.h, layout.buffer.h + 1e-6);
        const Box box = pictureBox(c.window.w, c.window.h, c.square);
        const auto onWindow = [](double at, double start, double span, int whole) { return (at - start) * whole / span; };
        EXPECT_NEAR(onWindow(layout.picture.x, from.x, from.w, c.window.w), box.x, 0.01);
        EXPECT_NEAR(onWindow(layout.picture.x + layout.picture.w, from.x, from.w, c.window.w), box.x + box.w, 0.01);
        EXPECT_NEAR(onWindow(layout.picture.y, from.y, from.h, c.window.h), box.y, 0.01);
        EXPECT_NEAR(onWindow(layout.picture.y + layout.picture.h, from.y, from.h, c.window.h), box.y + box.h, 0.01);
    }
    // Without a viewporter the compositor enlarges nothing: the window's size, drawn here.
    const Layout plain = WaylandPainter::layoutFor({1600, 1000}, false, false);
    EXPECT_EQ(plain.buffer, (Size{1600, 1000}));
    EXPECT_EQ(plain.picture, pictureBox(1600, 1000, false));
    EXPECT_EQ(WaylandPainter::layoutFor({0, 0}, false, true).buffer, (Size{0, 0}));
}

} // namespace
} // namespace acidbase::test
