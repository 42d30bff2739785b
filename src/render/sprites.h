// Sprite builders: players with their health bar, items, the puck and blood decals.
#pragma once

extern const int STRIDE_FRAMES[8];

void draw_player_sprite(int cx, int cy, double angle, double scale, int frame, int bar);
void draw_item_sprite(int cx, int cy, double angle, double scale, int item);
void draw_puck_sprite(int cx, int cy);
void stamp_blood_decal(double x, double y, double angle);
