// The picture's place in windows of every shape, and clicks mapped back to picture pixels.
#include <gtest/gtest.h>

#include "shell/view.h"

namespace {

struct PlaceCase {
    int out_w, out_h;
    int32_t mode;
    ViewPlace want;
};

TEST(View, PictureKeepsItsAspectInEveryMode)
{
    // The 634 x 436 picture (resolution 0).
    const PlaceCase cases[] = {
        // As large as drawn: every mode shows it pixel for pixel.
        {634, 436, ScaleFit, {0, 0, 634, 436, false}},
        {634, 436, ScaleInteger, {0, 0, 634, 436, false}},
        {634, 436, ScaleSmooth, {0, 0, 634, 436, false}},
        // Twice the size: fit and integer double each pixel; smooth fills the same area.
        {1268, 872, ScaleFit, {0, 0, 1268, 872, false}},
        {1268, 872, ScaleInteger, {0, 0, 1268, 872, false}},
        {1268, 872, ScaleSmooth, {0, 0, 1268, 872, false}},
        // Between 1x and 2x: fit is smooth, integer stays at 1x with borders all round.
        {1000, 700, ScaleFit, {0, 6, 1000, 687, true}},
        {1000, 700, ScaleInteger, {183, 132, 634, 436, false}},
        // A wide screen: bars left and right; 1920 x 1080 holds 2x whole, not 3x.
        {1920, 1080, ScaleFit, {326, 104, 1268, 872, false}},
        {1920, 1080, ScaleSmooth, {175, 0, 1570, 1080, true}},
        // A tall window: bars above and below.
        {700, 2000, ScaleSmooth, {0, 759, 700, 481, true}},
        {1300, 2000, ScaleFit, {16, 564, 1268, 872, false}},
        // Smaller than the picture: every mode shrinks it smoothly.
        {317, 218, ScaleInteger, {0, 0, 317, 218, true}},
        {400, 400, ScaleFit, {0, 62, 400, 275, true}},
        // A minimised window has nowhere to draw.
        {0, 0, ScaleFit, {0, 0, 0, 0, false}},
    };
    for (const PlaceCase& c : cases) {
        ViewPlace v = view_place(c.out_w, c.out_h, 634, 436, c.mode);
        SCOPED_TRACE(testing::Message() << c.out_w << "x" << c.out_h << " mode " << c.mode);
        EXPECT_EQ(v.x, c.want.x);
        EXPECT_EQ(v.y, c.want.y);
        EXPECT_EQ(v.w, c.want.w);
        EXPECT_EQ(v.h, c.want.h);
        EXPECT_EQ(v.smooth, c.want.smooth);
        // Never larger than the window, centred to within a pixel.
        EXPECT_LE(v.x + v.w, c.out_w);
        EXPECT_LE(v.y + v.h, c.out_h);
        EXPECT_LE(std::abs((c.out_w - v.w) - 2 * v.x), 1);
    }
}

struct ClickCase {
    int x, y;
    bool inside;
    int px, py;
};

TEST(View, ClicksLandOnThePicturePixelTheyShowAndBordersAreNoClick)
{
    // 1920 x 1080 in fit: the 634 x 436 picture doubled at (326, 104).
    ViewPlace v = view_place(1920, 1080, 634, 436, ScaleFit);
    const ClickCase cases[] = {
        {326, 104, true, 0, 0},      {327, 105, true, 0, 0},   {328, 106, true, 1, 1},
        {1593, 975, true, 633, 435}, {1594, 975, false, 0, 0}, {1593, 976, false, 0, 0},
        {325, 500, false, 0, 0},     {800, 103, false, 0, 0},  {0, 0, false, 0, 0},
        {1919, 1079, false, 0, 0},   {-5, 200, false, 0, 0},   {326 + 634, 104 + 436, true, 317, 218},
    };
    for (const ClickCase& c : cases) {
        int px = -1, py = -1;
        SCOPED_TRACE(testing::Message() << "click at " << c.x << "," << c.y);
        ASSERT_EQ(view_to_picture(v, 634, 436, c.x, c.y, &px, &py), c.inside);
        if (!c.inside) continue;
        EXPECT_EQ(px, c.px);
        EXPECT_EQ(py, c.py);
    }
}

TEST(View, EveryWindowPixelOfAScaledPictureMapsInsideIt)
{
    // Odd sizes, where rounding could reach one pixel past the picture's edge.
    const int sizes[][2] = {{1001, 703}, {777, 1300}, {635, 437}, {300, 211}};
    for (const auto& size : sizes) {
        for (int32_t mode : {ScaleFit, ScaleInteger, ScaleSmooth}) {
            ViewPlace v = view_place(size[0], size[1], 794, 556, mode);
            int inside = 0;
            for (int y = 0; y < size[1]; y++) {
                for (int x = 0; x < size[0]; x += 7) {
                    int px, py;
                    if (!view_to_picture(v, 794, 556, x, y, &px, &py)) continue;
                    inside++;
                    ASSERT_TRUE(px >= 0 && px < 794 && py >= 0 && py < 556) << x << "," << y;
                }
            }
            EXPECT_GT(inside, 0);
        }
    }
}

TEST(View, ScaleModesAreReadByName)
{
    int32_t mode = -1;
    const std::pair<const char*, int32_t> names[] = {
        {"fit", ScaleFit}, {"integer", ScaleInteger}, {"smooth", ScaleSmooth}};
    for (const auto& [name, want] : names) {
        ASSERT_TRUE(config_scale_from_name(name, &mode)) << name;
        EXPECT_EQ(mode, want);
    }
    for (const char* bad : {"", "Fit", "nearest", "fit ", "2"}) {
        mode = 7;
        EXPECT_FALSE(config_scale_from_name(bad, &mode)) << bad;
        EXPECT_EQ(mode, 7);
    }
}

} // namespace
