// Bitmap loading: raw 24-bit pixels in file order, nothing in the header is trusted.
#include "render/bitmaps.h"

#include <cstdio>
#include <cstring>

#include "render/framebuffer.h"
#include "world/data_files.h"
#include "world/messages.h"

// Holds the game's pictures and fills them from disk. load_assets walks the catalogue, load_bitmap
// opens each path, and load_bitmap_stream unpacks the pixels into 0x00RRGGBB words. No failure is
// reported: a missing or short file shows up only as zero pixels. minimap_build then derives its
// table from the rink canvas, so the field picture has to be loaded before it runs.
uint32_t PlayerFrames[PlayerFrameCount * ImagePixels];
uint32_t ItemImages[ItemImageCount * ImagePixels];
uint32_t PuckImage[16 * 16];
uint32_t PuckMask[16 * 16];
uint32_t TextFont[TextFontWidth * TextFontHeight];
uint32_t DigitFont[DigitFontWidth * DigitFontHeight];
uint32_t BigFont[BigFontWidth * BigFontHeight];
uint32_t BloodImage[ImagePixels];
uint32_t BloodMask[ImagePixels];
uint8_t MinimapMask[MinimapCols * MinimapRows];

// Images lie back to back, so frame 5 starts at element 5 * 4096 = 20480.
#define FRAME(f) (PlayerFrames + (f)*ImagePixels)
#define ITEM(k) (ItemImages + (k)*ImagePixels)

// Frames are grouped in fives: man0x fills 0-4, man1x 5-9, man0xa 10-14, keeper0x 15-19 and
// keeper1x 20-24. Each pixel count must fit its destination, since the loader writes that many
// words without another check.
const BitmapEntry BitmapCatalogue[BitmapCount] = {
    {"bitmaps/field.bmp", g_field_canvas, (size_t)FieldWidth* FieldHeight},
    {"bitmaps/man00.bmp", FRAME(0), ImagePixels},
    {"bitmaps/man10.bmp", FRAME(5), ImagePixels},
    {"bitmaps/man00a.bmp", FRAME(10), ImagePixels},
    {"bitmaps/man01.bmp", FRAME(1), ImagePixels},
    {"bitmaps/man11.bmp", FRAME(6), ImagePixels},
    {"bitmaps/man01a.bmp", FRAME(11), ImagePixels},
    {"bitmaps/man02.bmp", FRAME(2), ImagePixels},
    {"bitmaps/man12.bmp", FRAME(7), ImagePixels},
    {"bitmaps/man02a.bmp", FRAME(12), ImagePixels},
    {"bitmaps/man03.bmp", FRAME(3), ImagePixels},
    {"bitmaps/man13.bmp", FRAME(8), ImagePixels},
    {"bitmaps/man03a.bmp", FRAME(13), ImagePixels},
    {"bitmaps/man04.bmp", FRAME(4), ImagePixels},
    {"bitmaps/man14.bmp", FRAME(9), ImagePixels},
    {"bitmaps/man04a.bmp", FRAME(14), ImagePixels},
    {"bitmaps/keeper00.bmp", FRAME(15), ImagePixels},
    {"bitmaps/keeper10.bmp", FRAME(20), ImagePixels},
    {"bitmaps/keeper01.bmp", FRAME(16), ImagePixels},
    {"bitmaps/keeper11.bmp", FRAME(21), ImagePixels},
    {"bitmaps/keeper02.bmp", FRAME(17), ImagePixels},
    {"bitmaps/keeper12.bmp", FRAME(22), ImagePixels},
    {"bitmaps/keeper03.bmp", FRAME(18), ImagePixels},
    {"bitmaps/keeper13.bmp", FRAME(23), ImagePixels},
    {"bitmaps/keeper04.bmp", FRAME(19), ImagePixels},
    {"bitmaps/keeper14.bmp", FRAME(24), ImagePixels},
    {"bitmaps/ball.bmp", PuckImage, 256},
    {"bitmaps/ballalpha.bmp", PuckMask, 256},
    {"bitmaps/font12.bmp", TextFont, (size_t)TextFontWidth* TextFontHeight},
    {"bitmaps/font1.bmp", DigitFont, (size_t)DigitFontWidth* DigitFontHeight},
    {"bitmaps/baseball.bmp", ITEM(0), ImagePixels},
    {"bitmaps/baseballa.bmp", ITEM(1), ImagePixels},
    {"bitmaps/axe.bmp", ITEM(2), ImagePixels},
    {"bitmaps/axea.bmp", ITEM(3), ImagePixels},
    {"bitmaps/mirror.bmp", ITEM(4), ImagePixels},
    {"bitmaps/mirrora.bmp", ITEM(5), ImagePixels},
    {"bitmaps/gravityl.bmp", ITEM(6), ImagePixels},
    {"bitmaps/gravityla.bmp", ITEM(7), ImagePixels},
    {"bitmaps/gravityr.bmp", ITEM(8), ImagePixels},
    {"bitmaps/gravityra.bmp", ITEM(9), ImagePixels},
    {"bitmaps/network.bmp", ITEM(10), ImagePixels},
    {"bitmaps/networka.bmp", ITEM(11), ImagePixels},
    {"bitmaps/invisibility.bmp", ITEM(12), ImagePixels},
    {"bitmaps/invisibilitya.bmp", ITEM(13), ImagePixels},
    {"bitmaps/blood1.bmp", BloodImage, ImagePixels},
    {"bitmaps/blood1a.bmp", BloodMask, ImagePixels},
};

#undef FRAME
#undef ITEM

// Pixels are stored in file order with no row flipped, so draw_digit_cell reads its rows from the
// bottom up.
void load_bitmap_stream(FILE* f, uint32_t* destination, size_t count)
{
    // Cleared first, so a failed seek or an early end of file still leaves every pixel defined.
    memset(destination, 0, count * sizeof(uint32_t));
    if (fseek(f, 54, SEEK_SET) != 0) return;
    // Read in chunks and unpack; a short file leaves the rest zero.
    unsigned char chunk[3 * 4096];
    size_t done = 0;
    while (done < count) {
        size_t want = count - done;
        if (want > 4096) want = 4096;
        size_t got = fread(chunk, 1, want * 3, f);
        // fread counts bytes here; an incomplete last pixel is dropped, so 10 bytes give 3 pixels.
        size_t whole = got / 3;
        for (size_t i = 0; i < whole; i++) {
            const unsigned char* b = chunk + 3 * i;
            // The file holds blue, green, red: bytes 10 20 30 (hex) become 0x302010.
            destination[done + i] = (uint32_t)b[2] << 16 | (uint32_t)b[1] << 8 | b[0];
        }
        done += whole;
        // Without this stop, a file that has ended would add nothing to done and the loop would
        // never finish.
        if (got < want * 3) break;
    }
}

void load_bitmap(const char* path, uint32_t* destination, size_t count)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        memset(destination, 0, count * sizeof(uint32_t));
        return;
    }
    load_bitmap_stream(f, destination, count);
    fclose(f);
}

void minimap_build()
{
    // Cells start at 1 and are only ever cleared, so a single dark sample settles a cell whatever
    // the order.
    memset(MinimapMask, 1, sizeof MinimapMask);
    for (int y = 0; y < FieldHeight; y += 2) {
        for (int x = 0; x < FieldWidth; x += 2) {
            // Only green is tested: 0x40BF80 masks to 0xBF00, below 0xC000, and clears its cell.
            if ((g_field_canvas[y * FieldWidth + x] & 0xFF00) < 0xC000) {
                // Each cell covers 10 x 10 canvas pixels, 25 of them sampled: x = 36, y = 24 falls
                // in cell 2 * 205 + 3 = 413.
                MinimapMask[(y / 10) * MinimapCols + x / 10] = 0;
            }
        }
    }
}

void load_assets()
{
    for (const BitmapEntry& e : BitmapCatalogue) {
        char path[600];
        data_file_path(path, sizeof path, e.path);
        load_bitmap(path, e.destination, e.pixels);
    }
    char big[600];
    data_file_path(big, sizeof big, BigFontPath);
    load_bitmap(big, BigFont, (size_t)BigFontWidth * BigFontHeight);
    // Reads g_field_canvas, which the catalogue loop has filled by now.
    minimap_build();
    messages_reset();
}
