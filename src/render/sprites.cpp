// Sprite builders: corners, rotation and scale, texture and mask choice, and the players' health bars.
#include "render/sprites.h"

#include <cmath>

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/raster.h"

const int STRIDE_FRAMES[8] = {0, 1, 2, 3, 4, 3, 2, 1};

namespace {

struct Corner {
    float lx, ly, u, v;
};

// Local y grows downwards, so this order runs counter-clockwise on the screen; v grows toward local −y,
// which stands the bottom-up bitmap rows upright at angle 0.
constexpr Corner PlayerCorners[4] = {{-40, 40, 1, 1}, {40, 40, 63, 1}, {40, -40, 63, 63}, {-40, -40, 1, 63}};
constexpr Corner ItemCorners[4] = {{-60, 60, 1, 1}, {60, 60, 63, 1}, {60, -60, 63, 63}, {-60, -60, 1, 63}};
constexpr Corner PuckCorners[4] = {{-4, 4, 1, 1}, {4, 4, 15, 1}, {4, -4, 15, 15}, {-4, -4, 1, 15}};
constexpr Corner BloodCorners[4] = {{-25, 35, 1, 1}, {25, 35, 63, 1}, {25, -35, 63, 63}, {-25, -35, 1, 63}};

constexpr int ImageShift = 6; // 64 × 64 pictures
constexpr int PuckShift = 4;  // 16 × 16 puck
constexpr int StrideFrameCount = 5;
constexpr int MaskFrameBase = 10;
constexpr int TeamFrameOffset = 5;
constexpr int KeeperFrameOffset = 15;
constexpr int HealthPerBarPixel = 40;

constexpr uint32_t BarGreen = 0x50FF20;
constexpr uint32_t BarRed = 0xFF5020;
constexpr int BarLeftOffset = 25; // the bar starts this far left of the centre
constexpr int BarTopOffset = 19;  // and its first row this far above it
constexpr int BarRows = 3;
constexpr int BarRedMax = 50;

// Whether the quad in g_polygon lies a whole pixel beyond one edge of the destination; the rasteriser draws
// nothing of it then (a row at y in (−1, 0) still lands on row 0, hence the pixel), so its edges need not be
// walked. NaN corners compare false and are left to the rasteriser.
bool quad_outside(int width, int height)
{
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < 4; i++) {
        left = left && g_polygon.x[i] <= -1.0f;
        right = right && g_polygon.x[i] >= (float)width + 1.0f;
        above = above && g_polygon.y[i] <= -1.0f;
        below = below && g_polygon.y[i] >= (float)height;
    }
    return left || right || above || below;
}

// Rotates clockwise by angle and scales about the centre, then fills g_polygon.
void place_corners(const Corner (&corners)[4], double cx, double cy, double angle, double scale)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (int i = 0; i < 4; i++) {
        const Corner& k = corners[i];
        g_polygon.x[i] = (float)(cx + scale * (k.lx * c - k.ly * s));
        g_polygon.y[i] = (float)(cy + scale * (k.lx * s + k.ly * c));
        g_polygon.u[i] = k.u;
        g_polygon.v[i] = k.v;
    }
}

// Cut per pixel; row 0 of the frame is never written. Only the visible columns are visited, so a
// corrupt health cannot cost a long loop.
void draw_health_bar(int cx, int cy, int bar)
{
    long long length;
    uint32_t colour;
    if (bar >= 0) {
        length = bar;
        colour = BarGreen;
    } else {
        length = -(bar / 2);
        if (length > BarRedMax) length = BarRedMax;
        colour = BarRed;
    }
    if (!g_fb.pixels) return;
    long long first = (long long)cx - BarLeftOffset;
    long long end = first + length;
    if (first < 0) first = 0;
    if (end > g_fb.width) end = g_fb.width;
    for (int k = 0; k < BarRows; k++) {
        long long row = (long long)cy - BarTopOffset + k;
        if (row <= 0 || row >= g_fb.height) continue;
        uint32_t* line = g_fb.pixels + row * g_fb.width;
        for (long long col = first; col < end; col++) line[col] = colour;
    }
}

} // namespace

int player_sprite_frame(int team, bool keeper, double stride_phase)
{
    int phase = std::isfinite(stride_phase) && std::fabs(stride_phase) < 1e9 ? (int)stride_phase : 0;
    int frame = STRIDE_FRAMES[phase & 7] + TeamFrameOffset * (team & 1);
    return keeper ? frame + KeeperFrameOffset : frame;
}

int player_mask_frame(int frame)
{
    return MaskFrameBase + frame % StrideFrameCount;
}

int health_bar(int health)
{
    return health / HealthPerBarPixel;
}

void draw_player_sprite(int cx, int cy, double angle, double scale, int frame, int bar)
{
    if (frame >= 0 && frame < PlayerFrameCount) {
        place_corners(PlayerCorners, cx, cy, angle, scale);
        if (!quad_outside(g_fb.width, g_fb.height))
            fill_polygon(4, PlayerFrames + frame * ImagePixels, PlayerFrames + player_mask_frame(frame) * ImagePixels,
                         ImageShift);
    }
    draw_health_bar(cx, cy, bar);
}

void draw_item_sprite(int cx, int cy, double angle, double scale, int item)
{
    // Pictures sit at even indices with their mask just after.
    if (item < 0 || item > ItemImageCount - 2 || item % 2 != 0) return;
    place_corners(ItemCorners, cx, cy, angle, scale);
    if (quad_outside(g_fb.width, g_fb.height)) return;
    fill_polygon(4, ItemImages + item * ImagePixels, ItemImages + (item + 1) * ImagePixels, ImageShift);
}

void draw_puck_sprite(int cx, int cy)
{
    place_corners(PuckCorners, cx, cy, 0.0, 1.0);
    if (quad_outside(g_fb.width, g_fb.height)) return;
    fill_polygon(4, PuckImage, PuckMask, PuckShift);
}

void stamp_blood_decal(double x, double y, double angle)
{
    place_corners(BloodCorners, x, y, angle, 1.0);
    blend_polygon(4, BloodImage, BloodMask, ImageShift);
}
