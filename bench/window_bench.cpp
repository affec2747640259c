// The cost of one window frame: the screen model turned into the picture,
// and (when the window host is linked in) the texture update and the
// scaled copy to the window.
#include <benchmark/benchmark.h>

#include <vector>

#include "console/screen.hpp"
#include "hosts/picture/picture.hpp"

#include <SDL.h>

namespace {

using namespace acidbase;
using namespace acidbase::picture;

// Twelve copies of one menu row with its box characters, then the prompt. Typing is left set, so
// the frame measured is one with a line being entered.
Screen menuPage()
{
    Screen s;
    s.setColor(15, 1);
    s.clear();
    s.locate(8);
    // The bytes are code page 437. A hex escape takes in every hex digit that follows it, so the
    // blank after each one also ends it.
    for (int row = 0; row < 12; ++row) s.printLine("                  \xBA   1.  Respiratory Acidosis        \xB3 \x01 \xBA");
    s.printText("                    TYPE THE NUMBER OF YOUR CHOICE  ");
    s.setTyping(true);
    return s;
}

Screen diagramPage()
{
    Screen s;
    s.setMode(ScreenMode::Graphics);
    s.setColor(15, 8);
    s.clear();
    // Four nested outlines make a frame four pixels thick: i = 0 runs from (0, 0) to (639, 349), i
    // = 3 from (3, 3) to (636, 346).
    for (int i = 0; i <= 3; ++i) s.drawBox(i, i, 639 - i, 349 - i, 2);
    s.drawBox(80, 70, 560, 280, -1);
    // Draws a tick from (75, 175) to the box's left side at x = 80, a closed ring three pixels
    // wide around (320, 175), and a tick from (320, 285) up to the bottom side at y = 280. The
    // last move is undrawn and leaves the pen at the centre.
    s.drawFigure("bm75,175r5bm320,175c15urd2l2u2rc15bm320,285u5bm320,175");
    // Each step goes one pixel up and left, then one left, so twenty of them take the pen from
    // (320, 175) to (280, 155).
    for (int i = 0; i < 20; ++i) s.drawFigure("c12h1l1");
    s.locate(22, 25);
    s.printText("Acidotic       7.4      Alkalotic");
    return s;
}

void convert(benchmark::State& state, const Screen& screen)
{
    // Allocated once, outside the loop, so that only the conversion is timed.
    std::vector<std::uint32_t> pixels(picturePixels);
    bool on = false;
    for (auto _ : state) {
        drawPicture(screen, {on, on}, pixels);
        // Both flags flip together, so the timing averages over the two states instead of
        // repeating one identical frame.
        on = !on;
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PictureTextPage(benchmark::State& state) { convert(state, menuPage()); }
void BM_PictureGraphicsPage(benchmark::State& state) { convert(state, diagramPage()); }
BENCHMARK(BM_PictureTextPage);
BENCHMARK(BM_PictureGraphicsPage);

// The window host's frame: convert, update the texture, enlarge it by whole
// pixels into the zoomed texture, smooth that to the 4:3 box and show it.
void presentFrames(benchmark::State& state, const Screen& screen)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display");
        return;
    }
    // A 4:3 window: 640 gives 480, 1280 gives 960.
    const int w = static_cast<int>(state.range(0)), h = w * 3 / 4;
    SDL_Window* window = SDL_CreateWindow("acidbase bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, 0);
    // Index -1 takes the first driver that fits; flags of 0 do not ask for vsync, which would time
    // the display's refresh instead of the work.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    SDL_Texture* picture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, pictureWidth, pictureHeight);
    const Box box = pictureBox(w, h, false);
    const Zoom zoom = preScale(box);
    SDL_Texture* zoomed = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, pictureWidth * zoom.x, pictureHeight * zoom.y);
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(zoomed, SDL_ScaleModeLinear);
    std::vector<std::uint32_t> pixels(picturePixels);
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    state.SetLabel(info.name);
    bool on = false;
    for (auto _ : state) {
        drawPicture(screen, {on, on}, pixels);
        on = !on;
        SDL_UpdateTexture(picture, nullptr, pixels.data(), pictureWidth * 4);
        SDL_SetRenderTarget(renderer, zoomed);
        SDL_RenderCopy(renderer, picture, nullptr, nullptr);
        // Back to the window before the clear, which would otherwise wipe the enlarged picture.
        // The clear covers whatever the box leaves free.
        SDL_SetRenderTarget(renderer, nullptr);
        SDL_RenderClear(renderer);
        const SDL_Rect to{box.x, box.y, box.w, box.h};
        SDL_RenderCopy(renderer, zoomed, nullptr, &to);
        SDL_RenderPresent(renderer);
    }
    state.SetItemsProcessed(state.iterations());
    // Textures go before the renderer that made them, and the renderer before its window.
    SDL_DestroyTexture(zoomed);
    SDL_DestroyTexture(picture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void BM_FrameTextPage(benchmark::State& state) { presentFrames(state, menuPage()); }
void BM_FrameGraphicsPage(benchmark::State& state) { presentFrames(state, diagramPage()); }
BENCHMARK(BM_FrameTextPage)->Arg(640)->Arg(1280)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameGraphicsPage)->Arg(640)->Arg(1280)->Unit(benchmark::kMicrosecond);

} // namespace
