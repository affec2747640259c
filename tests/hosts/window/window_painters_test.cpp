// The painters for real, on X servers of the tests' own: each sends only
// what changed, and the whole window when it lost what it showed; and a
// window unmapped and mapped again (its pixels gone from the server) shows
// the picture again, read back from the server itself.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hosts/picture/changes.hpp"
#include "hosts/window/leak_check.hpp"
#include "support/harness.hpp"
#include "window_rig.hpp"

// Last: it brings Xlib, whose macros (None, Bool) would rename words of the headers above.
#include "server_image.hpp"

namespace acidbase::test {
namespace {

using namespace window;
using namespace picture;

// Two pictures a cursor's blink apart.
struct Blink {
    std::vector<std::uint32_t> on, off;
    std::vector<Box> changed;
};
Blink menuBlink()
{
    test::Run menu;
    menu.t.setColor(15, 1);
    menu.t.clear();
    menu.t.locate(20, 20, 1, 0, 7);
    Blink b{modelPicture(menu.t.screen(), {true, true}), modelPicture(menu.t.screen(), {true, false}), {}};
    b.changed = changedBoxes(b.on, b.off);
    return b;
}

TEST(WindowPainters, SendTheWholeWindowWhenAskedAndOnlyWhatChangedOtherwise)
{
    if (!onPath("Xvfb")) GTEST_SKIP() << "needs Xvfb";
    ASSERT_TRUE(quietAudio);
    struct Case {
        const char* screen;
        const char* renderer;  // SDL_RENDER_DRIVER, or none
        const char* painter;
    };
    const std::vector<Case> cases = {
        {"1280x1024x24", nullptr, "x11"},
        {"1280x1024x16", nullptr, "surface"},  // not 32-bit pixels: SDL's window surface
        {"1280x1024x24", "opengl", "renderer opengl"},
    };
    const Blink blink = menuBlink();
    ASSERT_EQ(blink.changed.size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.painter);
#ifdef ACIDBASE_LEAK_CHECKED
        if (c.renderer != nullptr) continue;  // drawn in software under the sanitizers
#endif
        OnPrivateX x(c.screen);
        ASSERT_TRUE(x.ready()) << x.why();
        Environment env;
        env.set("SDL_RENDER_DRIVER", c.renderer);
        WindowHost host({}, false);
        Painter& painter = probe(host).painter();
        if (c.renderer != nullptr && painter.name() != c.painter) continue;  // no such renderer here
        ASSERT_EQ(painter.name(), c.painter);
        std::vector<Key> keys;
        ASSERT_TRUE(eventually([&] {
            EXPECT_FALSE(host.takeKeys(keys).displayGone);
            return painter.outputSize().w > 0;
        })) << "the window never showed";
        const Size out = painter.outputSize();
        const auto all = static_cast<std::uint64_t>(out.w) * static_cast<std::uint64_t>(out.h);
        const std::vector<Box> whole{wholePicture};
        EXPECT_EQ(painter.paint(blink.on, whole, true).sent, all);
        const std::uint64_t blinkSent = painter.paint(blink.off, blink.changed, false).sent;
        if (std::string(c.painter).starts_with("renderer"))
            EXPECT_EQ(blinkSent, all) << "a renderer sends all of it every frame";
        else
            EXPECT_LT(blinkSent, all / 100) << "a blink sends its cell";
        // Nothing changed, but the window lost what it showed.
        EXPECT_EQ(painter.paint(blink.off, {}, true).sent, all);
    }
}

// Unmapped, a window's pixels are gone from the server (Xvfb keeps no
// backing store); mapped again, it is exposed, and the host sends it whole
// again, though nothing of the picture changed.
TEST(WindowPainters, AWindowThatLostItsPixelsIsDrawnWholeAgain)
{
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/deps --dev)";
    ASSERT_TRUE(quietAudio);
    OnPrivateX x;
    ASSERT_TRUE(x.ready()) << x.why();
    WindowHost host({}, false);
    Tutorial t(host);
    t.setColor(14, 1);
    t.clear();
    t.locate(10, 30);
    t.printText("shown again, whole");
    const std::vector<std::uint32_t> model = modelPicture(t.screen(), {});
    const std::string window = windowOf(getpid(), x.display());
    ASSERT_FALSE(window.empty());
    const unsigned long id = std::stoul(window);
    testing::AssertionResult shown = testing::AssertionFailure();
    const auto showsTheModel = [&] {
        // Room for a whole frame in a wait, however slow the build.
        EXPECT_FALSE(host.waitUntil(host.now() + 250ms).displayGone);
        shown = sharpAtFourToThree(fromServer(x.display(), id, probe(host).pictureRect()), model);
        return static_cast<bool>(shown);
    };
    ASSERT_TRUE(eventually(showsTheModel)) << "never drawn: " << shown.message();
    EXPECT_EQ(std::system(("DISPLAY=" + x.display() + " xdotool windowunmap --sync " + window + " windowmap --sync " + window).c_str()), 0);
    EXPECT_TRUE(eventually(showsTheModel)) << "not drawn again: " << shown.message() << " (" << probe(host).frames() << " frames, "
                                           << (probe(host).hidden() ? "hidden" : "shown") << ", painter " << probe(host).rendererName() << ")";
}

} // namespace
} // namespace acidbase::test
