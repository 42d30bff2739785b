// Sprite builders: frame and mask choice, corners, orientation, health bars and blood decals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/sprites.h"

namespace {

constexpr uint32_t Background = 0xABCDEF;
constexpr uint32_t Green = 0x50FF20;
constexpr uint32_t Red = 0xFF5020;
constexpr uint32_t Opaque = 0xFFFFFF;
constexpr uint32_t RowTag = 0x200000; // picture rows are tagged with their index

// The frames lie end to end. Pictures 0 to 9 are skaters, five to a team, 10 to 14 are the masks,
// and 15 to 24 are keepers, again five to a team.
uint32_t* frame_image(int f)
{
    return PlayerFrames + f * ImagePixels;
}
// Items come in pairs: the picture at an even index, its mask at the odd one after it.
uint32_t* item_image(int k)
{
    return ItemImages + k * ImagePixels;
}

// The images are process-wide; each test starts from black ones and leaves them as it found them.
class SpriteFixture : public testing::Test {
  protected:
    void SetUp() override
    {
        saved_frames_.assign(PlayerFrames, PlayerFrames + std::size(PlayerFrames));
        saved_items_.assign(ItemImages, ItemImages + std::size(ItemImages));
        // Picture and mask share one vector, 256 pixels each; TearDown() splits it at the same
        // place.
        saved_puck_.assign(PuckImage, PuckImage + 256);
        saved_puck_.insert(saved_puck_.end(), PuckMask, PuckMask + 256);
        // Black masks let nothing through, so a test sees only what it made opaque, and health
        // bars, which need no mask.
        memset(PlayerFrames, 0, sizeof(PlayerFrames));
        memset(ItemImages, 0, sizeof(ItemImages));
        memset(PuckImage, 0, sizeof(PuckImage));
        memset(PuckMask, 0, sizeof(PuckMask));
        use(200, 200);
    }
    void TearDown() override
    {
        std::copy(saved_frames_.begin(), saved_frames_.end(), PlayerFrames);
        std::copy(saved_items_.begin(), saved_items_.end(), ItemImages);
        std::copy(saved_puck_.begin(), saved_puck_.begin() + 256, PuckImage);
        std::copy(saved_puck_.begin() + 256, saved_puck_.end(), PuckMask);
        // The pixels belong to the fixture, so the global pointer is dropped before they go.
        g_fb = {};
    }
    void use(int width, int height)
    {
        pixels_.assign((size_t)width * height, Background);
        g_fb = {pixels_.data(), width, height};
    }
    uint32_t at(int x, int y) const { return pixels_[(size_t)y * g_fb.width + x]; }
    int count(uint32_t colour) const { return (int)std::count(pixels_.begin(), pixels_.end(), colour); }
    int drawn() const { return (int)pixels_.size() - count(Background); }

    std::vector<uint32_t> pixels_, saved_frames_, saved_items_, saved_puck_;
};

// Makes each texel carry its picture row, so that a drawn pixel shows which way up the sprite
// stands; row_of() takes the tag off again.
void tag_rows(uint32_t* image, int side)
{
    for (int t = 0; t < side * side; t++) image[t] = RowTag | (uint32_t)(t / side);
}

int row_of(uint32_t pixel)
{
    return (int)(pixel & ~RowTag);
}

struct FrameCase {
    int team;
    bool keeper;
    double stride_phase;
    int frame, mask;
};

TEST(PlayerSpriteFrame, StrideTeamAndKeeperPickTheFrameAndItsMask)
{
    const FrameCase cases[] = {
        {0, false, 2.0, 2, 12},  {1, false, 2.0, 7, 12}, {0, true, 5.9, 18, 13},
        {1, true, 7.99, 21, 11}, {1, false, 4.5, 9, 14}, {0, false, 0.0, 0, 10},
    };
    for (const FrameCase& c : cases) {
        int f = player_sprite_frame(c.team, c.keeper, c.stride_phase);
        EXPECT_EQ(f, c.frame) << c.team << " " << c.keeper << " " << c.stride_phase;
        EXPECT_EQ(player_mask_frame(f), c.mask) << f;
    }
    // A corrupt phase still names a real frame.
    for (double phase : {-3.5, 8.0, 1e300, std::nan("")}) {
        int f = player_sprite_frame(1, true, phase);
        // The result is used to index images, so it must stay among the five frames of a RED
        // keeper. NaN and 1e300 cannot be converted to int, so they need bounding first.
        EXPECT_TRUE(f >= 20 && f <= 24) << phase;
    }
}

TEST_F(SpriteFixture, PlayerIsCutOutWithTheSkaterMaskOfItsStrideFrame)
{
    std::fill_n(frame_image(18), ImagePixels, 0x123456u);
    std::fill_n(frame_image(13), ImagePixels, Opaque);
    draw_player_sprite(100, 100, 0.0, 1.1, 18, 0);
    // 80 * 1.1 = 88 pixels a side.
    EXPECT_EQ(count(0x123456), 88 * 88); // a keeper is drawn 1.1 times larger

    use(200, 200);
    // Now the picture is white and the mask black. If the frame served as its own mask, the sprite
    // would appear.
    std::fill_n(frame_image(13), ImagePixels, 0u);
    std::fill_n(frame_image(18), ImagePixels, Opaque); // its own picture is no mask
    draw_player_sprite(100, 100, 0.0, 1.1, 18, 0);
    EXPECT_EQ(drawn(), 0);
}

TEST_F(SpriteFixture, PlayerStandsUprightAndTurnsClockwise)
{
    tag_rows(frame_image(0), 64);
    std::fill_n(frame_image(10), ImagePixels, Opaque);
    draw_player_sprite(100, 100, 0.0, 1.0, 0, 0);
    // The 80 by 80 square is centred on (100, 100) and covers 60 to 139 both ways, which the four
    // probes below confirm.
    EXPECT_EQ(drawn(), 80 * 80);
    EXPECT_NE(at(60, 60), Background);
    EXPECT_NE(at(139, 139), Background);
    EXPECT_EQ(at(59, 100), Background);
    EXPECT_EQ(at(140, 100), Background);
    EXPECT_GE(row_of(at(100, 60)), 61); // the picture's last row at the top
    EXPECT_LE(row_of(at(100, 139)), 2);

    use(200, 200);
    draw_player_sprite(100, 100, M_PI / 2, 1.0, 0, 0);
    EXPECT_GE(row_of(at(139, 100)), 61); // a quarter turn brings the top to the right
    EXPECT_LE(row_of(at(60, 100)), 2);
}

struct BarCase {
    int health;
    int frame;
    uint32_t colour;
    int length;
};

class HealthBar : public SpriteFixture, public testing::WithParamInterface<BarCase> {};

// Positive health gives one pixel per 40 and negative one per 80, rounded toward zero and held at
// 50: 1000 / 40 = 25, 120 / 80 = 1, and 5000 / 80 = 62 becomes 50. The value from health_bar()
// carries the colour as well, and the frame has no influence.
TEST_P(HealthBar, LengthAndColourFollowHealth)
{
    const BarCase& c = GetParam();
    draw_player_sprite(100, 100, 0.0, 1.0, c.frame, health_bar(c.health));
    // The masks are black, so the body leaves no pixel and everything drawn is the bar, three rows
    // high.
    EXPECT_EQ(drawn(), 3 * c.length);
    // With length 0 the last-column probe below would look at column 74, left of the bar.
    if (c.length == 0) return;
    EXPECT_EQ(count(c.colour), 3 * c.length);
    for (int y = 81; y <= 83; y++) {
        EXPECT_EQ(at(75, y), c.colour);
        EXPECT_EQ(at(75 + c.length - 1, y), c.colour);
        EXPECT_EQ(at(75 + c.length, y), Background);
    }
}

INSTANTIATE_TEST_SUITE_P(Health, HealthBar,
                         testing::Values(BarCase{2000, 0, Green, 50}, BarCase{39, 0, Green, 0}, BarCase{-79, 0, Red, 0},
                                         BarCase{-120, 0, Red, 1}, BarCase{-5000, 0, Red, 50},
                                         BarCase{-4000, 5, Red, 50}, BarCase{0, 15, Green, 0},
                                         BarCase{1000, 20, Green, 25}));

struct BarPlace {
    int cx, cy;
    int pixels;
};

// The bar covers rows cy − 19 to cy − 17 and, at full length, columns cx − 25 to cx + 24. Each
// pixel is tested against the frame by itself, so a bar half outside keeps its visible part and
// does not move or shrink.
TEST_F(SpriteFixture, HealthBarIsCutPerPixelAndNeverTouchesRowZero)
{
    const BarPlace places[] = {
        {100, 19, 2 * 50},  // rows 0 … 2: row 0 is left alone
        {100, 18, 1 * 50},  // rows −1 … 1
        {100, 17, 0},       // rows −2 … 0
        {10, 100, 3 * 35},  // columns −15 … 34
        {200, 100, 3 * 25}, // columns 175 … 224
        {100, 218, 1 * 50}, // rows 199 … 201
        {-30, 100, 0},
    };
    for (const BarPlace& p : places) {
        use(200, 200);
        draw_player_sprite(p.cx, p.cy, 0.0, 1.0, 0, 50);
        EXPECT_EQ(count(Green), p.pixels) << p.cx << "," << p.cy;
        for (int x = 0; x < 200; x++) ASSERT_EQ(at(x, 0), Background);
    }
}

TEST_F(SpriteFixture, HealthBarIsDrawnOverTheBody)
{
    std::fill_n(frame_image(0), ImagePixels, 0x000080u);
    std::fill_n(frame_image(10), ImagePixels, Opaque);
    draw_player_sprite(100, 100, 0.0, 1.0, 0, 50);
    // The body is opaque here and covers the bar's place, so green can only survive if the bar is
    // drawn last. The next two probes sit just below and just left of it.
    EXPECT_EQ(at(75, 81), Green);
    EXPECT_EQ(at(75, 84), 0x000080u);
    EXPECT_EQ(at(74, 81), 0x000080u);
}

TEST_F(SpriteFixture, ItemUsesThePictureAndTheMaskAfterIt)
{
    std::fill_n(item_image(12), ImagePixels, 0x00FF00u);
    std::fill_n(item_image(13), ImagePixels, Opaque);
    draw_item_sprite(100, 100, 0.0, 1.0, 12);
    // An item is 120 pixels a side at scale 1, so it covers 40 to 159 around its centre.
    EXPECT_EQ(count(0x00FF00), 120 * 120);
    EXPECT_EQ(at(40, 40), 0x00FF00u);
    EXPECT_EQ(at(159, 159), 0x00FF00u);

    // Not a picture index: an odd one is a mask, and 14 lies past the images.
    use(200, 200);
    for (int item : {-2, 13, 14}) draw_item_sprite(100, 100, 0.0, 1.0, item);
    EXPECT_EQ(drawn(), 0);
}

TEST_F(SpriteFixture, PuckIsAnEightPixelSquareOfTheSixteenPixelPicture)
{
    tag_rows(PuckImage, 16);
    std::fill_n(PuckMask, 256, Opaque);
    draw_puck_sprite(50, 60);
    // Eight by eight pixels centred on (50, 60): columns 46 to 53 and rows 56 to 63.
    EXPECT_EQ(drawn(), 64);
    EXPECT_NE(at(46, 56), Background);
    EXPECT_NE(at(53, 63), Background);
    EXPECT_EQ(at(54, 60), Background);
    EXPECT_GE(row_of(at(50, 56)), 13);
    EXPECT_LE(row_of(at(50, 63)), 2);
}

// Adds a plain grey canvas and an opaque red decal. The base setup runs first and the base
// teardown last, so the added state is undone before the frame goes.
class BloodFixture : public SpriteFixture {
  protected:
    void SetUp() override
    {
        SpriteFixture::SetUp();
        saved_canvas_.assign(g_field_canvas, g_field_canvas + std::size(g_field_canvas));
        saved_blood_.assign(BloodImage, BloodImage + ImagePixels);
        saved_blood_.insert(saved_blood_.end(), BloodMask, BloodMask + ImagePixels);
        std::fill(std::begin(g_field_canvas), std::end(g_field_canvas), 0x808080u);
        std::fill_n(BloodImage, ImagePixels, 0xFF0000u);
        std::fill_n(BloodMask, ImagePixels, Opaque);
    }
    void TearDown() override
    {
        std::copy(saved_canvas_.begin(), saved_canvas_.end(), g_field_canvas);
        std::copy(saved_blood_.begin(), saved_blood_.begin() + ImagePixels, BloodImage);
        std::copy(saved_blood_.begin() + ImagePixels, saved_blood_.end(), BloodMask);
        SpriteFixture::TearDown();
    }
    uint32_t canvas(int x, int y) const { return g_field_canvas[y * FieldWidth + x]; }
    int canvas_count(uint32_t colour) const
    {
        return (int)std::count(std::begin(g_field_canvas), std::end(g_field_canvas), colour);
    }
    std::vector<uint32_t> saved_canvas_, saved_blood_;
};

// 50 columns by 70 rows centred on (100, 200), so 75 to 124 and 165 to 234. The first stamp gives
// 0x7F + 0x40 = 0xBF in red and 0x40 elsewhere; the second halves that result once more, 0x5F +
// 0x7F = 0xDE and 0x20.
TEST_F(BloodFixture, DecalBlendsIntoTheCanvasAndDeepensWhenStampedAgain)
{
    stamp_blood_decal(100.0, 200.0, 0.0);
    EXPECT_EQ(canvas_count(0xBF4040), 50 * 70);
    EXPECT_EQ(canvas(75, 165), 0xBF4040u);
    EXPECT_EQ(canvas(124, 234), 0xBF4040u);
    EXPECT_EQ(canvas(125, 200), 0x808080u);
    EXPECT_EQ(drawn(), 0); // the frame is not touched

    stamp_blood_decal(100.0, 200.0, 0.0);
    EXPECT_EQ(canvas_count(0xDE2020), 50 * 70);
}

TEST_F(BloodFixture, TurnedDecalLiesAcrossAndIsCutAtTheCanvasEdge)
{
    stamp_blood_decal(100.0, 200.0, M_PI / 2);
    // A quarter turn swaps the sides, now 70 columns by 50 rows.
    EXPECT_EQ(canvas_count(0xBF4040), 70 * 50);
    EXPECT_EQ(canvas(65, 175), 0xBF4040u);
    EXPECT_EQ(canvas(134, 224), 0xBF4040u);

    // The first decal is wiped, so that the count below sees only the one at the edge.
    std::fill(std::begin(g_field_canvas), std::end(g_field_canvas), 0x808080u);
    stamp_blood_decal(2040.0, 1020.0, 0.0); // columns 2015 … 2047, rows 985 … 1023
    // 2015 to 2047 are 33 columns and 985 to 1023 are 39 rows; the rest of the 50 by 70 lies
    // beyond the canvas.
    EXPECT_EQ(canvas_count(0xBF4040), 33 * 39);
}

} // namespace
