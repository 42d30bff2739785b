// Sprite builders: players with their health bar, items, the puck and blood decals.
#pragma once

extern const int STRIDE_FRAMES[8];

void draw_player_sprite(int cx, int cy, double angle, double scale, int frame, int bar);
void draw_item_sprite(int cx, int cy, double angle, double scale, int item);
void draw_puck_sprite(int cx, int cy);
void stamp_blood_decal(double x, double y, double angle);

// The PlayerFrames index of a skater or keeper of a team at a stride phase (0 … 8, wrapped if outside).
int player_sprite_frame(int team, bool keeper, double stride_phase);
// The mask a player frame is cut out with: the BLUE skater mask of the same stride frame.
int player_mask_frame(int frame);
// The bar value drawn for a health.
int health_bar(int health);
