// The window-sized frame, the rink canvas, the camera and the field view copy.
#pragma once

#include <cstdint>

#include "world/world.h"

struct Framebuffer {
    uint32_t* pixels; // owned by the platform surface
    int width;
    int height;
};

extern Framebuffer g_fb;
constexpr int FieldWidth = RinkWidth;
constexpr int FieldHeight = RinkHeight;
extern uint32_t g_field_canvas[FieldWidth * FieldHeight];
extern int g_camera_x;
extern int g_camera_y;

void put_pixel(int x, int y, uint32_t colour);
// Follows the local player, kept inside the canvas.
void camera_update();
void blit_field_view(int camera_x, int camera_y);
