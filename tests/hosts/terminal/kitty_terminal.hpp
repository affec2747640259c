/*
 * Decodes kitty graphics commands into a pixel canvas, so that a test can compare what a terminal
 * would show with the picture it meant to send. feed() cuts the bytes into commands, command()
 * gathers the chunks of one transmission in keys and payload, and run() applies it once a chunk
 * arrives without m=1. A whole picture (a=T) has to come before a frame edit (a=f), which changes
 * part of the canvas that is already placed. expected() gives the other side of the comparison.
 */
#pragma once
// A terminal for the tests that understands just what KittyPicture sends,
// and keeps the picture it would show.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "hosts/terminal/pixel_pictures.hpp"

#ifdef ACIDBASE_HAVE_ZLIB
#include <zlib.h>
#endif

namespace acidbase::test {

using terminal::IndexedPicture;
using terminal::KittyPicture;

struct Canvas {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    void resize(int w, int h)
    {
        width = w;
        height = h;
        // A pixel that nothing draws keeps 1,2,3, so a gap shows up as a difference from a picture
        // without that colour.
        pixels.assign(static_cast<std::size_t>(w) * h, Rgb{1, 2, 3});
    }
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The picture as a terminal should show it at `zoom`.
inline Canvas expected(const IndexedPicture& p, int zoom)
{
    Canvas c;
    c.resize(Screen::width * zoom, Screen::height * zoom);
    for (int y = 0; y < c.height; ++y) {
        // Each source pixel becomes a block of zoom by zoom: at zoom 2, canvas pixel (5, 3) reads
        // column 2 of row 1, since both divisions round down.
        for (int x = 0; x < c.width; ++x) c.at(x, y) = p.colours[p.pixels[static_cast<std::size_t>(y / zoom) * Screen::width + x / zoom]];
    }
    return c;
}

// Collects six bits a character and writes a byte whenever eight are there. "TQ==" gives 19 and
// 16, twelve bits in all: the upper eight are 77, 'M', and the four left over are dropped. Padding
// is skipped without resetting the bits, so joined chunks decode correctly when padding stands
// only at the very end.
inline std::vector<std::uint8_t> unbase64(std::string_view s)
{
    std::vector<std::uint8_t> out;
    unsigned v = 0;
    int bits = 0;
    for (char ch : s) {
        int d;
        if (ch >= 'A' && ch <= 'Z') d = ch - 'A';
        else if (ch >= 'a' && ch <= 'z') d = ch - 'a' + 26;
        else if (ch >= '0' && ch <= '9') d = ch - '0' + 52;
        else if (ch == '+') d = 62;
        else if (ch == '/') d = 63;
        else continue;
        v = (v << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(v >> bits));
        }
    }
    return out;
}

// A terminal that understands just what KittyPicture sends.
struct KittyTerminal {
    Canvas image;
    bool placed = false;
    int placedColumns = 0, placedRows = 0;
    int commands = 0;
    bool doesEdits = true;  // false: frame edits are taken and do nothing
    int answersAsked = 0;   // edits that asked to be answered
    std::map<std::string, std::string> keys;
    std::string payload;

    void feed(std::string_view bytes)
    {
        // The search goes on from the closing escape, which cannot match an opening one. A command
        // has to be complete within one call, as nothing is kept of a half one.
        for (std::size_t at = bytes.find("\x1b_G"); at != std::string_view::npos; at = bytes.find("\x1b_G", at)) {
            const std::size_t end = bytes.find("\x1b\\", at);
            ASSERT_NE(end, std::string_view::npos);
            command(bytes.substr(at + 3, end - at - 3));
            at = end;
        }
    }

    void command(std::string_view body)
    {
        const std::size_t semi = body.find(';');
        std::string_view control = body.substr(0, semi);
        // Keys left from an earlier chunk mean that its transmission is still open.
        const bool continuation = !keys.empty();
        if (!continuation) keys.clear();
        std::map<std::string, std::string> these;
        while (!control.empty()) {
            const std::size_t comma = control.find(',');
            const std::string_view kv = control.substr(0, comma);
            const std::size_t eq = kv.find('=');
            these[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
            control = comma == std::string_view::npos ? std::string_view{} : control.substr(comma + 1);
        }
        if (continuation) {
            // Later chunks carry m; those of a frame edit say again what they
            // are (kitty 0.26 takes them for new images otherwise).
            EXPECT_TRUE(these.count("m"));
            if (keys["a"] == "f") {
                EXPECT_EQ(these["a"], "f");
                EXPECT_EQ(these["r"], "1");
            } else {
                EXPECT_EQ(these.size(), 1u) << "continuation chunks carry only m";
            }
        } else {
            keys = these;
            if (keys["a"] == "f" && !keys.count("q")) {
                ++answersAsked;
            } else {
                EXPECT_EQ(keys["q"], "2") << "replies are turned off";
            }
        }
        if (semi != std::string_view::npos) payload += body.substr(semi + 1);
        // Returning here leaves keys and payload filled, which is how the next chunk is known as a
        // continuation.
        if (these["m"] == "1") return;
        run();
        keys.clear();
        payload.clear();
    }

    std::vector<std::uint8_t> data()
    {
        auto raw = unbase64(payload);
        if (keys["o"] != "z") return raw;
#ifdef ACIDBASE_HAVE_ZLIB
        // uncompress needs room for the full result beforehand: three bytes for each of the s by v
        // pixels.
        const std::size_t size = static_cast<std::size_t>(std::stoi(keys["s"])) * std::stoi(keys["v"]) * 3;
        std::vector<std::uint8_t> out(size);
        uLongf n = size;
        EXPECT_EQ(uncompress(out.data(), &n, raw.data(), static_cast<uLong>(raw.size())), Z_OK);
        EXPECT_EQ(n, size);
        return out;
#else
        ADD_FAILURE() << "compressed without zlib";
        return raw;
#endif
    }

    void run()
    {
        ++commands;
        const std::string a = keys["a"];
        EXPECT_EQ(keys["i"], std::to_string(KittyPicture::imageId));
        // The canvas keeps its pixels after a delete; placed alone says that nothing is shown, and
        // a frame edit is then refused.
        if (a == "d") {
            placed = false;
            return;
        }
        const int w = std::stoi(keys["s"]), h = std::stoi(keys["v"]);
        const auto bytes = data();
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(w) * h * 3);
        int x0 = 0, y0 = 0;
        if (a == "T") {
            image.resize(w, h);
            placed = true;
            // 0 stands for a key that was not sent, so no scaling was asked for in that direction.
            placedColumns = keys.count("c") ? std::stoi(keys["c"]) : 0;
            placedRows = keys.count("r") ? std::stoi(keys["r"]) : 0;
            EXPECT_EQ(keys["C"], "1") << "the cursor stays";
        } else {
            ASSERT_EQ(a, "f");
            ASSERT_TRUE(placed);
            // The edit has been decoded and its size checked by now, so even a terminal that
            // ignores edits needs a well-formed one.
            if (!doesEdits) return;
            EXPECT_EQ(keys["r"], "1");
            x0 = std::stoi(keys["x"]);
            y0 = std::stoi(keys["y"]);
        }
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::size_t k = (static_cast<std::size_t>(y) * w + x) * 3;
                image.at(x0 + x, y0 + y) = Rgb{bytes[k], bytes[k + 1], bytes[k + 2]};
            }
        }
    }
};

} // namespace acidbase::test
