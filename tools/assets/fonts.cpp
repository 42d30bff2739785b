// The two fonts: the proportional 12-pixel text strip (DejaVu Sans Bold, or a built-in pixel font) and the
// scoreboard's seven-segment digits.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets.h"
#include "render/bitmaps.h"

#ifdef SKARVEL_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

constexpr int GlyphRows = TextFontHeight - 1; // rows 1..12 under the marker row
constexpr int Baseline = 10;                  // ink rows 1..9 above the baseline, 10..12 for descenders
constexpr uint32_t Ink = 0xFFFFFF;
constexpr uint32_t Marker = 0xFFFFFF;
constexpr int FirstPrintable = 32, LastPrintable = 126, LastCode = 127;
constexpr int ControlWidth = 1;
constexpr int MinSpaceWidth = 4;
constexpr int FontPixelSize = 11;
constexpr const char* FontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
};

struct Glyph {
    int width = 0;
    // Ink by row (1..12) and column.
    bool ink[GlyphRows + 1][32] = {};
};

// The classic 5 × 7 pixel font, one byte per column, bit 0 at the top: the fallback without FreeType.
constexpr uint8_t PixelFont[LastPrintable - FirstPrintable + 1][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x5F, 0x00, 0x00}, {0x00, 0x07, 0x00, 0x07, 0x00},
    {0x14, 0x7F, 0x14, 0x7F, 0x14}, {0x24, 0x2A, 0x7F, 0x2A, 0x12}, {0x23, 0x13, 0x08, 0x64, 0x62},
    {0x36, 0x49, 0x56, 0x20, 0x50}, {0x00, 0x05, 0x03, 0x00, 0x00}, {0x00, 0x1C, 0x22, 0x41, 0x00},
    {0x00, 0x41, 0x22, 0x1C, 0x00}, {0x14, 0x08, 0x3E, 0x08, 0x14}, {0x08, 0x08, 0x3E, 0x08, 0x08},
    {0x00, 0x50, 0x30, 0x00, 0x00}, {0x08, 0x08, 0x08, 0x08, 0x08}, {0x00, 0x60, 0x60, 0x00, 0x00},
    {0x20, 0x10, 0x08, 0x04, 0x02}, {0x3E, 0x51, 0x49, 0x45, 0x3E}, {0x00, 0x42, 0x7F, 0x40, 0x00},
    {0x42, 0x61, 0x51, 0x49, 0x46}, {0x21, 0x41, 0x45, 0x4B, 0x31}, {0x18, 0x14, 0x12, 0x7F, 0x10},
    {0x27, 0x45, 0x45, 0x45, 0x39}, {0x3C, 0x4A, 0x49, 0x49, 0x30}, {0x01, 0x71, 0x09, 0x05, 0x03},
    {0x36, 0x49, 0x49, 0x49, 0x36}, {0x06, 0x49, 0x49, 0x29, 0x1E}, {0x00, 0x36, 0x36, 0x00, 0x00},
    {0x00, 0x56, 0x36, 0x00, 0x00}, {0x08, 0x14, 0x22, 0x41, 0x00}, {0x14, 0x14, 0x14, 0x14, 0x14},
    {0x00, 0x41, 0x22, 0x14, 0x08}, {0x02, 0x01, 0x51, 0x09, 0x06}, {0x32, 0x49, 0x79, 0x41, 0x3E},
    {0x7E, 0x11, 0x11, 0x11, 0x7E}, {0x7F, 0x49, 0x49, 0x49, 0x36}, {0x3E, 0x41, 0x41, 0x41, 0x22},
    {0x7F, 0x41, 0x41, 0x22, 0x1C}, {0x7F, 0x49, 0x49, 0x49, 0x41}, {0x7F, 0x09, 0x09, 0x09, 0x01},
    {0x3E, 0x41, 0x49, 0x49, 0x7A}, {0x7F, 0x08, 0x08, 0x08, 0x7F}, {0x00, 0x41, 0x7F, 0x41, 0x00},
    {0x20, 0x40, 0x41, 0x3F, 0x01}, {0x7F, 0x08, 0x14, 0x22, 0x41}, {0x7F, 0x40, 0x40, 0x40, 0x40},
    {0x7F, 0x02, 0x0C, 0x02, 0x7F}, {0x7F, 0x04, 0x08, 0x10, 0x7F}, {0x3E, 0x41, 0x41, 0x41, 0x3E},
    {0x7F, 0x09, 0x09, 0x09, 0x06}, {0x3E, 0x41, 0x51, 0x21, 0x5E}, {0x7F, 0x09, 0x19, 0x29, 0x46},
    {0x46, 0x49, 0x49, 0x49, 0x31}, {0x01, 0x01, 0x7F, 0x01, 0x01}, {0x3F, 0x40, 0x40, 0x40, 0x3F},
    {0x1F, 0x20, 0x40, 0x20, 0x1F}, {0x3F, 0x40, 0x38, 0x40, 0x3F}, {0x63, 0x14, 0x08, 0x14, 0x63},
    {0x07, 0x08, 0x70, 0x08, 0x07}, {0x61, 0x51, 0x49, 0x45, 0x43}, {0x00, 0x7F, 0x41, 0x41, 0x00},
    {0x02, 0x04, 0x08, 0x10, 0x20}, {0x00, 0x41, 0x41, 0x7F, 0x00}, {0x04, 0x02, 0x01, 0x02, 0x04},
    {0x40, 0x40, 0x40, 0x40, 0x40}, {0x00, 0x01, 0x02, 0x04, 0x00}, {0x20, 0x54, 0x54, 0x54, 0x78},
    {0x7F, 0x48, 0x44, 0x44, 0x38}, {0x38, 0x44, 0x44, 0x44, 0x20}, {0x38, 0x44, 0x44, 0x48, 0x7F},
    {0x38, 0x54, 0x54, 0x54, 0x18}, {0x08, 0x7E, 0x09, 0x01, 0x02}, {0x0C, 0x52, 0x52, 0x52, 0x3E},
    {0x7F, 0x08, 0x04, 0x04, 0x78}, {0x00, 0x44, 0x7D, 0x40, 0x00}, {0x20, 0x40, 0x44, 0x3D, 0x00},
    {0x7F, 0x10, 0x28, 0x44, 0x00}, {0x00, 0x41, 0x7F, 0x40, 0x00}, {0x7C, 0x04, 0x18, 0x04, 0x78},
    {0x7C, 0x08, 0x04, 0x04, 0x78}, {0x38, 0x44, 0x44, 0x44, 0x38}, {0x7C, 0x14, 0x14, 0x14, 0x08},
    {0x08, 0x14, 0x14, 0x18, 0x7C}, {0x7C, 0x08, 0x04, 0x04, 0x08}, {0x48, 0x54, 0x54, 0x54, 0x20},
    {0x04, 0x3F, 0x44, 0x40, 0x20}, {0x3C, 0x40, 0x40, 0x20, 0x7C}, {0x1C, 0x20, 0x40, 0x20, 0x1C},
    {0x3C, 0x40, 0x30, 0x40, 0x3C}, {0x44, 0x28, 0x10, 0x28, 0x44}, {0x0C, 0x50, 0x50, 0x50, 0x3C},
    {0x44, 0x64, 0x54, 0x4C, 0x44}, {0x00, 0x08, 0x36, 0x41, 0x00}, {0x00, 0x00, 0x7F, 0x00, 0x00},
    {0x00, 0x41, 0x36, 0x08, 0x00}, {0x08, 0x04, 0x08, 0x10, 0x08},
};

void pixel_glyphs(Glyph* glyphs)
{
    constexpr int Top = Baseline - 7;
    for (int c = FirstPrintable; c <= LastPrintable; c++) {
        const uint8_t* cols = PixelFont[c - FirstPrintable];
        int first = 0, last = 4;
        while (first <= last && !cols[first]) first++;
        while (last >= first && !cols[last]) last--;
        Glyph& g = glyphs[c];
        if (first > last) {
            g.width = MinSpaceWidth - 1;
            continue;
        }
        // Each column is drawn twice, side by side, for strokes as bold as the outline font's; one column of
        // spacing follows.
        g.width = last - first + 3;
        for (int k = first; k <= last; k++)
            for (int r = 0; r < 7; r++)
                if (cols[k] >> r & 1) g.ink[Top + r][k - first] = g.ink[Top + r][k - first + 1] = true;
    }
}

#ifdef SKARVEL_HAVE_FREETYPE
bool freetype_glyphs(Glyph* glyphs)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return false;
    FT_Face face = nullptr;
    for (const char* path : FontFiles)
        if (!FT_New_Face(lib, path, 0, &face)) break;
    if (!face || FT_Set_Pixel_Sizes(face, 0, FontPixelSize)) {
        FT_Done_FreeType(lib);
        return false;
    }
    bool ok = true;
    for (int c = FirstPrintable; c <= LastPrintable && ok; c++) {
        // The font's own hinting for one-bit output gives crisp, even strokes at this size.
        if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
            ok = false;
            break;
        }
        FT_GlyphSlot s = face->glyph;
        const FT_Bitmap& bm = s->bitmap;
        int advance = (int)((s->advance.x + 32) >> 6);
        // Ink left of the origin is shifted right rather than cut; the glyph widens to hold its ink.
        int left = std::max(0, s->bitmap_left);
        Glyph& g = glyphs[c];
        g.width = std::min(31, std::max(advance, left + (int)bm.width));
        for (unsigned j = 0; j < bm.rows; j++) {
            int row = Baseline - s->bitmap_top + (int)j;
            if (row < 1 || row > GlyphRows) continue;
            for (unsigned i = 0; i < bm.width; i++) {
                int col = left + (int)i;
                if (col >= g.width) continue;
                bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (bm.buffer[j * bm.pitch + i / 8] >> (7 - i % 8) & 1)
                                                              : bm.buffer[j * bm.pitch + i] >= 0x80;
                if (on) g.ink[row][col] = true;
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return ok;
}
#endif

void text_strip(uint32_t* font)
{
    static Glyph glyphs[LastCode + 1];
    bool drawn = false;
#ifdef SKARVEL_HAVE_FREETYPE
    drawn = freetype_glyphs(glyphs);
    if (!drawn) fprintf(stderr, "skarvel-assets: DejaVu Sans Bold not usable; drawing the text font from pixels\n");
#else
    fprintf(stderr, "skarvel-assets: built without FreeType; drawing the text font from pixels\n");
#endif
    if (!drawn) {
        for (Glyph& g : glyphs) g = Glyph{};
        pixel_glyphs(glyphs);
    }
    glyphs[(unsigned char)' '].width = std::max(glyphs[(unsigned char)' '].width, MinSpaceWidth);
    // Control codes draw nothing and take one column.
    for (int c = 1; c < FirstPrintable; c++) glyphs[c].width = ControlWidth;
    glyphs[LastCode].width = ControlWidth;
    // Glyph 0 stands for every byte above 127: a small hollow box.
    Glyph& box = glyphs[0];
    box.width = 6;
    for (int r = 3; r < Baseline; r++) box.ink[r][0] = box.ink[r][4] = true;
    for (int k = 0; k < 5; k++) box.ink[3][k] = box.ink[Baseline - 1][k] = true;

    memset(font, 0, sizeof(uint32_t) * TextFontWidth * TextFontHeight);
    int x = 0;
    for (int c = 0; c <= LastCode; c++) {
        // The strip has room to spare; a wider font would lose its last glyphs rather than overrun.
        if (x + glyphs[c].width >= TextFontWidth) break;
        if (c > 0) font[x] = Marker;
        for (int r = 1; r <= GlyphRows; r++)
            for (int k = 0; k < glyphs[c].width; k++)
                if (glyphs[c].ink[r][k]) font[r * TextFontWidth + x + k] = Ink;
        x += glyphs[c].width;
    }
    // One more marker closes the last glyph, so that it is as narrow as the other control codes.
    if (x < TextFontWidth) font[x] = Marker;
}

// Seven segments on a 32 × 32 cell, upright, top row first: a top, b upper right, c lower right, d bottom,
// e lower left, f upper left, g middle.
constexpr uint8_t DigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr float SegL = 5.5f, SegR = 26.5f, SegT = 2.2f, SegB = 29.8f, SegHalf = 2.5f, SegGap = 0.5f;
// Every digit is ringed by a dark edge so it reads on white ice: grey 0x1C ANDed with any colour is a
// near-black, still non-zero shade of it, and the strip leaves such pixels drawn.
constexpr float EdgeWidth = 1.2f;
constexpr uint32_t EdgeInk = 0x1C;

float sd_segment(float x, float y, Pt a, Pt b)
{
    // A bar between two corners of the digit, its ends mitred so that neighbours meet with a thin gap.
    float mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    float len = std::hypot(b.x - a.x, b.y - a.y) / 2;
    float ux = (b.x - a.x) / (2 * len), uy = (b.y - a.y) / (2 * len);
    float along = std::fabs((x - mx) * ux + (y - my) * uy), across = std::fabs((x - mx) * -uy + (y - my) * ux);
    return std::max(across - SegHalf, (along + across - len) * 0.7071f + SegGap);
}

void paint_digit_cell(Paint& p, int cell, float grow)
{
    float ym = (SegT + SegB) / 2;
    float l = SegL + SegHalf, r = SegR - SegHalf, t = SegT + SegHalf, b = SegB - SegHalf;
    const Pt seg[7][2] = {
        {{l, t}, {r, t}},  {{r, t}, {r, ym}}, {{r, ym}, {r, b}},  {{l, b}, {r, b}},
        {{l, ym}, {l, b}}, {{l, t}, {l, ym}}, {{l, ym}, {r, ym}},
    };
    Rgb white = rgb_hex(Ink);
    if (cell < 10) {
        // Two short right-hand segments beside a neighbour read as a colon: "1" is one centred bar.
        bool one = cell == 1;
        for (int s = 0; s < (one ? 1 : 7); s++) {
            if (!one && !(DigitSegments[cell] >> s & 1)) continue;
            Pt a = one ? Pt{18, t} : seg[s][0], e = one ? Pt{18, b} : seg[s][1];
            paint_fill(
                p, box_capsule(a.x, a.y, e.x, e.y, SegHalf + 1 + grow),
                [=](float x, float y) { return sd_segment(x, y, a, e) - grow; }, white);
        }
    } else {
        for (float dy : {-6.0f, 6.0f})
            paint_fill(
                p, box_around(16, ym + dy, 4 + grow, 4 + grow),
                [=](float x, float y) { return sd_box(x, y, 16, ym + dy, 3.2f, 3.2f, 0.8f) - grow; }, white);
    }
}

void digit_strip(uint32_t* font)
{
    constexpr int Cell = DigitFontHeight, Cells = DigitFontWidth / Cell;
    for (int k = 0; k < Cells; k++) {
        Paint p = paint_new(Cell, Cell), edge = paint_new(Cell, Cell);
        paint_digit_cell(p, k, 0);
        paint_digit_cell(edge, k, EdgeWidth);
        // The separator is shown in the font's own grey: full white would vanish on white ice inside its edge.
        const float top = k < 10 ? 255.0f : 168.0f;
        // Keep the soft edge as grey ink: ANDed with a colour it stays a darker shade of it.
        for (int y = 0; y < Cell; y++) {
            for (int x = 0; x < Cell; x++) {
                size_t i = (size_t)y * Cell + x;
                float a = std::clamp(p.a[i], 0.0f, 1.0f);
                uint32_t v = 0;
                if (edge.a[i] >= 0.5f) v = (uint32_t)std::lround(EdgeInk + a * (top - EdgeInk));
                font[(size_t)(Cell - 1 - y) * DigitFontWidth + k * Cell + x] = v * 0x010101;
            }
        }
    }
}

} // namespace

void fonts_paint(uint32_t* text_font, uint32_t* digit_font)
{
    text_strip(text_font);
    digit_strip(digit_font);
}
