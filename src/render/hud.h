// Text and HUD: the bitmap font, labels, scoreboard, frame rate, minimap and the message list.
#pragma once

#include <cstdint>

int draw_glyph(int x, int y, int code, uint32_t colour);
void draw_text(int x, int y, const char* text, uint32_t colour);
void draw_label(int x, int y, const char* text, uint32_t colour);
void draw_scoreboard();
void draw_minimap();
void draw_message_list();
