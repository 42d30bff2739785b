// The overlay's large text strip: DejaVu Sans Bold at 22 pixels, or the small strip drawn twice as large.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets.h"
#include "render/bitmaps.h"

#ifdef SKARVEL_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

// Builds the large text strip in two steps: fill one BigGlyph per character code, then lay the
// glyphs side by side in the output image. The glyphs come from FreeType or, if that is not built
// in or fails, from the small strip doubled. In both strips row 0 holds no ink but a marker pixel
// where a glyph begins, so a glyph's width is the distance to the next marker.
constexpr int GlyphRows = BigFontHeight - 1;
constexpr int Baseline = 22; // ink rows 1..21 above it, the rest for descenders
constexpr int PixelSize = 22;
constexpr int MaxGlyphWidth = 40;
constexpr int FirstPrintable = 32, LastPrintable = 126, LastCode = 127;
constexpr uint32_t Ink = 0xFFFFFF;
constexpr const char* BoldFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
};

// Row 0 of ink stays unused, so that its row numbers match the strip's, where row 0 is for
// markers.
struct BigGlyph {
    int width = 0;
    bool ink[GlyphRows + 1][MaxGlyphWidth] = {};
};

#ifdef SKARVEL_HAVE_FREETYPE
// Fails if the library, the font or a single character cannot be used. Glyphs may be partly filled
// by then, so the caller must clear them before drawing from another source.
bool freetype_glyphs(BigGlyph* glyphs)
{
    FT_Library lib;
    if (FT_Init_FreeType(&lib)) return false;
    FT_Face face = nullptr;
    for (const char* path : BoldFontFiles)
        if (!FT_New_Face(lib, path, 0, &face)) break;
    if (!face || FT_Set_Pixel_Sizes(face, 0, PixelSize)) {
        FT_Done_FreeType(lib);
        return false;
    }
    bool ok = true;
    for (int c = FirstPrintable; c <= LastPrintable; c++) {
        if (FT_Load_Char(face, (FT_ULong)c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) {
            ok = false;
            break;
        }
        FT_GlyphSlot s = face->glyph;
        const FT_Bitmap& bm = s->bitmap;
        // The advance is in 64ths of a pixel; adding 32 rounds to the nearest: 992 (15.5 pixels)
        // gives 1024 >> 6 = 16.
        int advance = (int)((s->advance.x + 32) >> 6);
        int left = std::max(0, s->bitmap_left);
        BigGlyph& g = glyphs[c];
        // Wide enough for ink that reaches past the advance, but never wider than a row of the ink
        // array.
        g.width = std::min(MaxGlyphWidth, std::max(advance, left + (int)bm.width));
        for (unsigned j = 0; j < bm.rows; j++) {
            // bitmap_top counts rows up from the baseline: a glyph 16 high starts at row 22 - 16 =
            // 6.
            int row = Baseline - s->bitmap_top + (int)j;
            if (row < 1 || row > GlyphRows) continue;
            for (unsigned i = 0; i < bm.width; i++) {
                int col = left + (int)i;
                if (col >= g.width) continue;
                // One-bit bitmaps pack eight pixels a byte, leftmost in the highest bit: pixel 10
                // is bit 5 of byte 1. Other bitmaps have a byte per pixel and count as ink from
                // half coverage.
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

// Without FreeType: every glyph of the small strip, each pixel a 2 × 2 block.
void doubled_glyphs(const uint32_t* small, BigGlyph* glyphs)
{
    int s = 0;
    for (int c = 0; c <= LastCode; c++) {
        // The glyph runs from s up to the next marker in row 0, or to the strip's last column if
        // there is none.
        int e = s + 1;
        while (e < TextFontWidth - 1 && small[e] == 0) e++;
        BigGlyph& g = glyphs[c];
        g.width = std::min(MaxGlyphWidth, 2 * (e - s));
        // Small row r fills large rows 2r - 1 and 2r, so row 1 becomes rows 1 and 2 and the marker
        // row stays free.
        for (int r = 1; r < TextFontHeight; r++)
            for (int k = 0; k < e - s && 2 * k + 1 < MaxGlyphWidth; k++)
                if (small[r * TextFontWidth + s + k] && 2 * r <= GlyphRows)
                    g.ink[2 * r - 1][2 * k] = g.ink[2 * r - 1][2 * k + 1] = g.ink[2 * r][2 * k] =
                        g.ink[2 * r][2 * k + 1] = true;
        s = e;
    }
}

} // namespace

void big_font_paint(const uint32_t* text_font, uint32_t* font)
{
    static BigGlyph glyphs[LastCode + 1];
    bool drawn = false;
#ifdef SKARVEL_HAVE_FREETYPE
    drawn = freetype_glyphs(glyphs);
    if (!drawn) fprintf(stderr, "skarvel-assets: DejaVu Sans Bold not usable; doubling the small font\n");
#endif
    if (!drawn) {
        // Removes whatever a failed FreeType run left behind.
        for (BigGlyph& g : glyphs) g = BigGlyph{};
        doubled_glyphs(text_font, glyphs);
    } else {
        // Control codes take one column; glyph 0 (bytes above 127) is a hollow box.
        for (int c = 1; c < FirstPrintable; c++) glyphs[c].width = 1;
        glyphs[LastCode].width = 1;
        BigGlyph& box = glyphs[0];
        box.width = 12;
        // The box's sides are columns 1 and 9 and its bottom rests on the baseline; the spare
        // columns up to 12 are spacing.
        for (int r = 6; r < Baseline; r++) box.ink[r][1] = box.ink[r][9] = true;
        for (int k = 1; k <= 9; k++) box.ink[6][k] = box.ink[Baseline - 1][k] = true;
    }
    memset(font, 0, sizeof(uint32_t) * BigFontWidth * BigFontHeight);
    int x = 0;
    for (int c = 0; c <= LastCode; c++) {
        // Stops while at least one column is left, which the closing marker needs.
        if (x + glyphs[c].width >= BigFontWidth) break;
        // Glyph 0 gets no marker, as it is known to start at column 0.
        if (c > 0) font[x] = Ink;
        for (int r = 1; r <= GlyphRows; r++)
            for (int k = 0; k < glyphs[c].width; k++)
                if (glyphs[c].ink[r][k]) font[r * BigFontWidth + x + k] = Ink;
        x += glyphs[c].width;
    }
    // Closes the last glyph, whose width could not be measured without a marker after it.
    if (x < BigFontWidth) font[x] = Ink;
}
