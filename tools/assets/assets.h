// The generator's parts: each paints its pictures into the game's own image arrays, in the loader's row order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "paint.h"

// The rink in canvas order: row 0 is the top of the game's view.
void rink_paint(uint32_t* field);

// The 25 player frames in the PlayerFrames layout: skaters, shared masks, keepers.
void players_paint(uint32_t* frames);

// The 14 item images (picture, mask per power-up kind), the puck and the blood decal with their masks.
void items_paint(uint32_t* items, uint32_t* puck, uint32_t* puck_mask, uint32_t* blood, uint32_t* blood_mask);

// The 12-pixel text strip with its marker row, and the 32 × 32 scoreboard digits.
void fonts_paint(uint32_t* text_font, uint32_t* digit_font);

// The overlay's large text strip in the BigFont layout; without FreeType, drawn from the painted text strip.
void big_font_paint(const uint32_t* text_font, uint32_t* font);

// The desktop icon, IconSize pixels square.
constexpr int IconSize = 128;
Paint icon_paint();
// Writes the icon as an RGBA PNG. False if the file could not be written.
bool icon_write(const std::string& path);

// Every sound of the game's sound table, under outdir. Returns false if a file could not be written.
bool sounds_write(const std::string& outdir);

// An upright picture's pixels, top row first; 0 is transparent and painted pixels are never 0. Pixels next to
// the painted ones (4-neighbours) get the outline colour when it is not 0.
std::vector<uint32_t> sprite_finish(const Paint& p, uint32_t outline);

// Stores an upright picture as an ordinary bottom-up bitmap's rows: the picture's bottom row first.
void sprite_store(const std::vector<uint32_t>& upright, int w, int h, uint32_t* dst);

// The mask of a picture: white where it is not 0, black elsewhere, stored like the picture.
void mask_store(const std::vector<uint32_t>& upright, int w, int h, uint32_t* dst);

// True where a sprite counts as drawn (more than half covered).
inline bool paint_drawn(const Paint& p, int x, int y)
{
    return p.a[(size_t)y * p.w + x] >= 0.5f;
}
