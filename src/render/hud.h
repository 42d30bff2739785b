// Text and HUD: the bitmap font, labels, scoreboard, frame rate, minimap and the message list.
#pragma once

#include <cstdint>

constexpr uint32_t ShadowColour = 0x000000;
// Name labels and minimap dots, indexed by team (0 BLUE, 1 RED).
constexpr uint32_t LabelColours[2] = {0x2020FF, 0xFF2020};
constexpr uint32_t MinimapDotColours[2] = {0x6060FF, 0xFF6060};

// A rink coordinate truncated toward zero; values from the network that no int holds are pinned far off-screen.
inline int rink_int(double v)
{
    if (!(v > -1e6)) return -1000000;
    if (v > 1e6) return 1000000;
    return (int)v;
}

// Draws one glyph with its top-left at (x, y); returns the x of the next character.
int draw_glyph(int x, int y, int code, uint32_t colour);
void draw_text(int x, int y, const char* text, uint32_t colour);
// How far draw_text moves on for text: the sum of its glyphs' widths.
int text_width(const char* text);
// A black copy at (x, y), then the coloured copy at (x - 1, y + colour_dy).
void draw_shadowed_text(int x, int y, const char* text, uint32_t colour, int colour_dy);
// Centred above (x, y), ten pixels a character assumed.
void draw_label(int x, int y, const char* text, uint32_t colour);
void draw_scoreboard();
void draw_period_text();
void draw_fps_text();
// Darkens the bottom-left corner into a 1:10 map of the rink and puts the player and puck dots on it.
void draw_minimap();
// Rows the message list is drawn higher than the core's place unless the settings ask for the classic picture.
constexpr int MessageListLift = 2;
void draw_message_list();
