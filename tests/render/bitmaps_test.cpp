// The bitmap loader (byte order, header skip, short and missing files) and the minimap table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "render/bitmaps.h"
#include "render/framebuffer.h"

namespace {

// Feeds load_bitmap small hand-made files and minimap_build hand-painted canvases, and compares
// the results exactly. temp_file names each file by process id and a running number, so calls
// never share one, and the test that asked for it removes it. Output arrays start with non-zero
// filler, so a zero proves that the loader wrote it. The Minimap fixture repaints the whole shared
// canvas before each test, because the tests darken single pixels.
std::string temp_file(const std::vector<uint8_t>& bytes)
{
    static int n = 0;
    std::string path = (std::filesystem::temp_directory_path() /
                        ("skarvel-bmp-" + std::to_string(getpid()) + "-" + std::to_string(n++)))
                           .string();
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
}

TEST(LoadBitmap, ReadsBlueGreenRedAfterTheHeaderWhateverItSays)
{
    std::vector<uint8_t> bytes(54, 0xEE);  // a header of junk is never looked at
    bytes.insert(bytes.end(), {0x0A, 0x0B, 0x0C, 0xFF, 0x00, 0x80});
    std::string path = temp_file(bytes);
    uint32_t out[2] = {1, 1};
    load_bitmap(path.c_str(), out, 2);
    // Blue comes first in the file and ends in the lowest byte: 0A 0B 0C becomes 0x0C0B0A with the
    // top byte zero.
    EXPECT_EQ(out[0], 0x000C0B0Au);
    EXPECT_EQ(out[1], 0x008000FFu);
    std::filesystem::remove(path);
}

TEST(LoadBitmap, ShortFileLeavesTheRestZero)
{
    std::vector<uint8_t> bytes(54, 0);
    bytes.insert(bytes.end(), {1, 2, 3, 4, 5, 6, 7});  // two whole pixels and one stray byte
    std::string path = temp_file(bytes);
    std::vector<uint32_t> out(4096, 0xDEADBEEF);
    load_bitmap(path.c_str(), out.data(), 4096);
    EXPECT_EQ(out[0], 0x030201u);
    EXPECT_EQ(out[1], 0x060504u);
    for (size_t i = 2; i < out.size(); i++) ASSERT_EQ(out[i], 0u) << i;
    std::filesystem::remove(path);
}

TEST(LoadBitmap, HeaderOnlyOrMissingFileGivesZeros)
{
    // Thirty bytes end inside the 54-byte header, so there is no pixel to read.
    std::string path = temp_file(std::vector<uint8_t>(30, 0xAA));
    uint32_t out[3] = {9, 9, 9};
    load_bitmap(path.c_str(), out, 3);
    EXPECT_EQ(out[0] | out[1] | out[2], 0u);
    std::filesystem::remove(path);
    uint32_t missing[3] = {9, 9, 9};
    load_bitmap("no/such/file.bmp", missing, 3);
    EXPECT_EQ(missing[0] | missing[1] | missing[2], 0u);
}

TEST(LoadBitmap, ReadsExactlyCountPixelsOfALongerFile)
{
    // A 32 x 128 picture loaded as 64 x 64: rows fall in file order, two source rows per image row.
    std::vector<uint8_t> bytes(54, 0);
    for (int i = 0; i < 4096 + 10; i++) {
        // Each pixel's colour is its own index, low byte in blue and high byte in green: pixel 360
        // is 68 01 00 and loads as 0x168.
        bytes.push_back((uint8_t)i);
        bytes.push_back((uint8_t)(i >> 8));
        bytes.push_back(0);
    }
    std::string path = temp_file(bytes);
    // One element more than is asked for, as a guard against writing too far.
    std::vector<uint32_t> out(4097, 0x77);
    load_bitmap(path.c_str(), out.data(), 4096);
    EXPECT_EQ(out[64 * 5 + 40], (uint32_t)(64 * 5 + 40));
    EXPECT_EQ(out[4095], 4095u);
    EXPECT_EQ(out[4096], 0x77u);  // nothing past count is written
    std::filesystem::remove(path);
}

class Minimap : public testing::Test {
protected:
    void SetUp() override
    {
        for (uint32_t& px : g_field_canvas) px = 0xD0F0FF;
    }
    uint8_t cell(int c, int r) const { return MinimapMask[r * MinimapCols + c]; }
};

TEST_F(Minimap, BrightIceEverywhereGivesAllLight)
{
    minimap_build();
    for (uint8_t m : MinimapMask) ASSERT_EQ(m, 1);
}

TEST_F(Minimap, ADarkSampledPixelDarkensOnlyItsCell)
{
    // Pixel (2, 2), with a green of 0xBF, just below the 0xC0 that counts as ice.
    g_field_canvas[2 * FieldWidth + 2] = 0x00BF00;
    minimap_build();
    EXPECT_EQ(cell(0, 0), 0);
    EXPECT_EQ(cell(1, 0), 1);
    EXPECT_EQ(cell(0, 1), 1);
}

TEST_F(Minimap, OddRowsAndColumnsAreNeverSampled)
{
    // Black at column 4 of odd row 3, in cell (0, 0), and next at odd column 15 of row 4, in cell
    // (1, 0); both cells must stay light.
    g_field_canvas[3 * FieldWidth + 4] = 0;
    g_field_canvas[4 * FieldWidth + 15] = 0;
    minimap_build();
    EXPECT_EQ(cell(0, 0), 1);
    EXPECT_EQ(cell(1, 0), 1);
}

TEST_F(Minimap, LastCellsCoverTheCanvasEdges)
{
    // The last even column and row: 2046 / 10 = 204 and 1022 / 10 = 102.
    g_field_canvas[1022 * FieldWidth + 2046] = 0x112211;
    minimap_build();
    EXPECT_EQ(cell(204, 102), 0);
    EXPECT_EQ(cell(203, 102), 1);
}

}  // namespace
