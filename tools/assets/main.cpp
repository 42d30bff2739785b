// skarvel-assets OUTDIR: writes every picture of the bitmap catalogue, the overlay's large font, every sound of the
// sound table and the desktop icon.
#include <cstdio>
#include <string>

#include "assets.h"
#include "files.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"

namespace {

// Paints the pictures in memory, then saves them under the output folder. The painters fill the
// game's own pixel arrays first, and the catalogue loop then writes each array as a bitmap,
// finding its width from its pixel count alone. The sprite helpers turn a canvas into packed
// pixels in which 0 means empty, and store them bottom row first. A failed write does not stop the
// later ones, but makes the exit code 1.
struct ImageShape {
    size_t pixels;
    int width;
};
// The catalogue gives pixel counts; these are the pictures' widths.
constexpr ImageShape ImageShapes[] = {
    {(size_t)FieldWidth * FieldHeight, FieldWidth},
    {ImagePixels, 64},
    {16 * 16, 16},
    {(size_t)TextFontWidth * TextFontHeight, TextFontWidth},
    {(size_t)DigitFontWidth * DigitFontHeight, DigitFontWidth},
};

// The first entry with an equal count wins, so two shapes of the same area but different widths
// could not be told apart.
int image_width(size_t pixels)
{
    for (const ImageShape& s : ImageShapes)
        if (s.pixels == pixels) return s.width;
    return 0;
}

} // namespace

std::vector<uint32_t> sprite_finish(const Paint& p, uint32_t outline)
{
    std::vector<uint32_t> out((size_t)p.w * p.h, 0);
    for (int y = 0; y < p.h; y++) {
        for (int x = 0; x < p.w; x++) {
            if (!paint_drawn(p, x, y)) continue;
            uint32_t c = rgb_pack(paint_colour(p, x, y));
            // Zero marks an empty pixel for the outline and the masks, so painted black is nudged
            // to 0x010101.
            out[(size_t)y * p.w + x] = c ? c : 0x010101;
        }
    }
    if (!outline) return out;
    // Neighbours are read from out and the outline goes into the copy, so it stays one pixel thick
    // instead of creeping across the canvas.
    std::vector<uint32_t> lined = out;
    for (int y = 0; y < p.h; y++) {
        for (int x = 0; x < p.w; x++) {
            if (out[(size_t)y * p.w + x]) continue;
            bool near = (x > 0 && out[(size_t)y * p.w + x - 1]) || (x + 1 < p.w && out[(size_t)y * p.w + x + 1]) ||
                        (y > 0 && out[(size_t)(y - 1) * p.w + x]) || (y + 1 < p.h && out[(size_t)(y + 1) * p.w + x]);
            if (near) lined[(size_t)y * p.w + x] = outline;
        }
    }
    return lined;
}

void sprite_store(const std::vector<uint32_t>& upright, int w, int h, uint32_t* dst)
{
    // Rows are flipped: with h = 64, row 0 lands in row 63.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) dst[(size_t)(h - 1 - y) * w + x] = upright[(size_t)y * w + x];
}

// Flips as sprite_store does, so mask and picture line up; a non-zero pixel of whatever colour
// becomes white.
void mask_store(const std::vector<uint32_t>& upright, int w, int h, uint32_t* dst)
{
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) dst[(size_t)(h - 1 - y) * w + x] = upright[(size_t)y * w + x] ? 0xFFFFFF : 0;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: skarvel-assets OUTDIR\n");
        return 2;
    }
    std::string out = argv[1];
    if (!dir_make(out) || !dir_make(out + "/bitmaps") || !dir_make(out + "/sounds")) {
        fprintf(stderr, "skarvel-assets: cannot create the folders under %s\n", out.c_str());
        return 1;
    }
    // Painted straight into the game's arrays, so each file is those pixels in the loader's order.
    rink_paint(g_field_canvas);
    players_paint(PlayerFrames);
    items_paint(ItemImages, PuckImage, PuckMask, BloodImage, BloodMask);
    fonts_paint(TextFont, DigitFont);
    // Takes TextFont, so it must follow fonts_paint.
    big_font_paint(TextFont, BigFont);

    bool ok = true;
    for (const BitmapEntry& e : BitmapCatalogue) {
        int w = image_width(e.pixels);
        std::string path = out + "/" + e.path;
        // An unknown pixel count gives width 0, which is tested first to keep it out of the
        // division.
        if (!w || !bmp_write(path, e.destination, w, (int)(e.pixels / w))) {
            fprintf(stderr, "skarvel-assets: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    std::string big = out + "/" + BigFontPath;
    if (!bmp_write(big, BigFont, BigFontWidth, BigFontHeight)) {
        fprintf(stderr, "skarvel-assets: cannot write %s\n", big.c_str());
        ok = false;
    }
    if (!sounds_write(out)) ok = false;
    if (!dir_make(out + "/icons") || !icon_write(out + "/icons/skarvel.png")) {
        fprintf(stderr, "skarvel-assets: cannot write the icon under %s\n", out.c_str());
        ok = false;
    }
    return ok ? 0 : 1;
}
