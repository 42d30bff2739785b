// The game's pictures: fixed arrays filled once at start-up, and the minimap's ice table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int ImagePixels = 64 * 64;
constexpr int PlayerFrameCount = 25;
constexpr int ItemImageCount = 14;
constexpr int TextFontWidth = 1024;
constexpr int TextFontHeight = 13;
constexpr int DigitFontWidth = 352;
constexpr int DigitFontHeight = 32;
// The overlay's large text: a marker row like TextFont's, then BigFontHeight - 1 glyph rows. Not one of the
// catalogue's pictures: without its file the overlay falls back to the small font drawn twice as large.
constexpr int BigFontWidth = 2048;
constexpr int BigFontHeight = 29;
constexpr const char* BigFontPath = "bitmaps/font28.bmp";
constexpr int MinimapCols = 205;
constexpr int MinimapRows = 103;

extern uint32_t PlayerFrames[PlayerFrameCount * ImagePixels];
extern uint32_t ItemImages[ItemImageCount * ImagePixels];
extern uint32_t PuckImage[16 * 16];
extern uint32_t PuckMask[16 * 16];
extern uint32_t TextFont[TextFontWidth * TextFontHeight];
extern uint32_t DigitFont[DigitFontWidth * DigitFontHeight];
extern uint32_t BigFont[BigFontWidth * BigFontHeight];
extern uint32_t BloodImage[ImagePixels];
extern uint32_t BloodMask[ImagePixels];
extern uint8_t MinimapMask[MinimapCols * MinimapRows];

struct BitmapEntry {
    const char* path;
    uint32_t* destination;
    size_t pixels;
};
constexpr int BitmapCount = 46;
// In loading order.
extern const BitmapEntry BitmapCatalogue[BitmapCount];

// Reads count pixels after the 54-byte header; what the file lacks stays zero.
void load_bitmap(const char* path, uint32_t* destination, size_t count);
// The same from an open file, read from its start (a memory stream in the fuzzer).
void load_bitmap_stream(FILE* f, uint32_t* destination, size_t count);
// Every picture of the catalogue, the overlay's large font, then the minimap table, then an empty message ring.
void load_assets();
void minimap_build();
