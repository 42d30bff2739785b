// A font in which every glyph looks different, and a probe that tells whether a text is shown at a place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/hud.h"

namespace probe {

constexpr int GlyphWidth = 8;

// Glyph c covers columns 8c .. 8c + 7; its column 0 carries c's bits in rows 1-7, and every glyph has a
// pixel at column 7 of row 12, so the shape of a text spells out its bytes.
inline void install_font()
{
    std::fill(std::begin(TextFont), std::end(TextFont), 0u);
    for (int c = 0; c < 128; c++) {
        int left = GlyphWidth * c;
        if (c > 0) TextFont[left] = 1;
        for (int bit = 0; bit < 7; bit++) {
            if (c & (1 << bit)) TextFont[(bit + 1) * TextFontWidth + left] = 0xFFFFFF;
        }
        TextFont[12 * TextFontWidth + left + GlyphWidth - 1] = 0xFFFFFF;
    }
}

// The pixels draw_text would ink for text at (x, y) in a frame of width x height.
inline std::vector<int> ink_of(int width, int height, int x, int y, const char* text)
{
    std::vector<uint32_t> scratch((size_t)width * height, 0);
    Framebuffer saved = g_fb;
    g_fb = {scratch.data(), width, height};
    draw_text(x, y, text, 1);
    g_fb = saved;
    std::vector<int> ink;
    for (size_t i = 0; i < scratch.size(); i++) {
        if (scratch[i]) ink.push_back((int)i);
    }
    return ink;
}

// True when every pixel the text inks at (x, y) holds colour in the picture.
inline bool shows_text(const uint32_t* picture, int width, int height, int x, int y, const char* text,
                       uint32_t colour)
{
    std::vector<int> ink = ink_of(width, height, x, y, text);
    if (ink.empty()) return false;
    for (int i : ink) {
        if (picture[i] != colour) return false;
    }
    return true;
}

}  // namespace probe
