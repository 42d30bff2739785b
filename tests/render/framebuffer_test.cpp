// Camera limits, the bounded pixel write and the field view copy.
#include <gtest/gtest.h>

#include <vector>

#include "render/framebuffer.h"
#include "world/world.h"

namespace {

// Checks the step from world to window: where the camera stops, which pixel writes are let
// through, and which part of the field canvas reaches the frame. The fixture owns the pixels and
// points the global g_fb at them, so use() must run before anything draws or reads the frame size.
// Camera cases come from a table, each with its own window size.
class FrameFixture : public testing::Test {
protected:
    void use(int width, int height)
    {
        pixels_.assign((size_t)width * height, 0);
        // g_fb only borrows the storage, and assign may move it, so it is set again each time.
        g_fb = {pixels_.data(), width, height};
    }
    std::vector<uint32_t> pixels_;
};

struct CameraCase {
    int width, height;
    double x, y;
    int camera_x, camera_y;
};

// Away from the edges the camera is the truncated position minus half the window: 1000 - 317 =
// 683. At the edges it stops at 2047 - 634 = 1413 and 1024 - 436 = 588.
const CameraCase CameraCases[] = {
    {634, 436, 0.0, 0.0, 0, 0},
    {634, 436, 2047.9, 500.0, 1413, 282},   // horizontally stops one column short of the edge
    {634, 436, 1000.0, 1023.0, 683, 588},   // vertically reaches the last row
    {634, 436, -0.7, -0.7, 0, 0},           // truncation toward zero
    {1018, 724, 1024.0, 512.0, 515, 150},
    {1018, 724, 2047.0, 1023.0, 1029, 300},
    {794, 556, 700.5, 600.9, 303, 322},
};

// GoogleTest finds this by argument type, so it must stay in the namespace of CameraCase.
void PrintTo(const CameraCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << " at (" << c.x << ", " << c.y << ")";
}

class CameraLimits : public FrameFixture, public testing::WithParamInterface<CameraCase> {};

TEST_P(CameraLimits, FollowsTheLocalPlayerInsideTheCanvas)
{
    const CameraCase& c = GetParam();
    use(c.width, c.height);
    // A slot other than 0 exposes a camera that ignores local_player; it is put back below because
    // g_world outlives the test.
    g_world.match.local_player = 3;
    g_world.players[3].x = c.x;
    g_world.players[3].y = c.y;
    camera_update();
    EXPECT_EQ(g_camera_x, c.camera_x);
    EXPECT_EQ(g_camera_y, c.camera_y);
    g_world.match.local_player = 0;
}

INSTANTIATE_TEST_SUITE_P(Positions, CameraLimits, testing::ValuesIn(CameraCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(FrameFixture, PutPixelWritesOnlyInside)
{
    use(634, 436);
    // Unchecked, (634, 0) would land on the first pixel of row 1 and (-1, 5) on the last of row 4.
    const int outside[][2] = {{634, 0}, {-1, 5}, {5, 436}, {0, -1}};
    for (const auto& p : outside) put_pixel(p[0], p[1], 0xFFFFFF);
    for (uint32_t px : pixels_) ASSERT_EQ(px, 0u);
    put_pixel(0, 0, 0x112233);
    put_pixel(633, 435, 0x445566);
    EXPECT_EQ(pixels_[0], 0x112233u);
    EXPECT_EQ(pixels_.back(), 0x445566u);
}

TEST_F(FrameFixture, FieldViewCopiesTheWindowAroundTheCamera)
{
    use(634, 436);
    // Each canvas pixel holds its own row and column, so a copied value tells where it came from.
    for (int y = 0; y < FieldHeight; y++)
        for (int x = 0; x < FieldWidth; x++) g_field_canvas[y * FieldWidth + x] = (uint32_t)(y << 12 | x);
    blit_field_view(1413, 588);
    EXPECT_EQ(pixels_[0], (uint32_t)(588 << 12 | 1413));
    EXPECT_EQ(pixels_[633], (uint32_t)(588 << 12 | 2046));
    EXPECT_EQ(pixels_[435 * 634], (uint32_t)(1023 << 12 | 1413));
    EXPECT_EQ(pixels_.back(), (uint32_t)(1023 << 12 | 2046));
}

}  // namespace
