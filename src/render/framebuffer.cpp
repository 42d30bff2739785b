// Frame, rink canvas and the camera that follows the local player.
#include "render/framebuffer.h"

#include <cstring>

#include "world/world.h"

Framebuffer g_fb;
uint32_t g_field_canvas[FieldWidth * FieldHeight];
int g_camera_x;
int g_camera_y;
CameraFocus g_camera_focus;

namespace {
struct PictureEpoch {
    uint64_t counter;
    uint64_t frame; // 0 outside a frame
};
PictureEpoch g_picture_epoch;
} // namespace

void picture_frame_begin()
{
    g_picture_epoch.frame = ++g_picture_epoch.counter;
}

void picture_frame_end()
{
    g_picture_epoch.frame = 0;
}

uint64_t picture_epoch()
{
    PictureEpoch& e = g_picture_epoch;
    return e.frame != 0 ? e.frame : ++e.counter;
}

void camera_update()
{
    const Player& p = g_world.players[g_world.match.local_player];
    int px = g_camera_focus.on ? (int)g_camera_focus.x : (int)p.x;
    int py = g_camera_focus.on ? (int)g_camera_focus.y : (int)p.y;
    int cx = px - g_fb.width / 2;
    if (cx < 0) cx = 0;
    if (cx > RinkWidth - 1 - g_fb.width) cx = RinkWidth - 1 - g_fb.width;
    // Vertically the view may reach the last row; horizontally it stops one column short.
    int cy = py - g_fb.height / 2;
    if (cy < 0) cy = 0;
    if (cy > RinkHeight - 1 - g_fb.height) cy = RinkHeight - g_fb.height;
    g_camera_x = cx;
    g_camera_y = cy;
}

void blit_field_view(int camera_x, int camera_y)
{
    const uint32_t* src = g_field_canvas + camera_y * FieldWidth + camera_x;
    uint32_t* dst = g_fb.pixels;
    for (int r = 0; r < g_fb.height; r++) {
        memcpy(dst, src, sizeof(uint32_t) * g_fb.width);
        src += FieldWidth;
        dst += g_fb.width;
    }
}
