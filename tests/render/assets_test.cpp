// The generated pictures and sounds: valid files, ice where players skate, masks that fit, fonts the HUD can read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "match/match.h"
#include "match/sound.h"
#include "physics/geometry.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/sprites.h"
#include "world/world.h"

namespace {

// Checks the generated pictures, font strips and sounds against what the loader, the HUD and the
// sprite code need from them. The AssetFiles tests parse raw bytes from the run directory, and one
// of them runs the generator again and compares its output byte for byte. The GeneratedAssets
// tests work on the global pixel arrays instead, which load_all fills once for the whole suite.
// Where the look on screen matters, a SpriteCanvas takes the place of g_fb and the game's own
// drawing functions paint into it.
const std::string RunDir = SKARVEL_RUN_DIR;

// A file that cannot be opened gives an empty vector; the format tests catch that with their size
// assertion before they index any header field.
std::vector<uint8_t> read_file(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(f);
    return bytes;
}

// Little-endian, low byte first: 28 00 reads as 0x0028 = 40. The caller must make sure that at + 1
// lies inside the vector.
uint32_t u16(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8;
}

uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return u16(b, at) | u16(b, at + 2) << 16;
}

std::string run_path(const char* relative)
{
    return RunDir + "/" + relative;
}

void load_all()
{
    for (const BitmapEntry& e : BitmapCatalogue) load_bitmap(run_path(e.path).c_str(), e.destination, e.pixels);
}

// Only the lowest bit decides, so a white mask pixel (0xFFFFFF) is opaque and a zero one is not.
bool opaque(const uint32_t* mask, int i)
{
    return mask[i] & 1;
}

// Pixel (x, y) of an upright 64 × 64 sprite, y counted from the picture's top.
int sprite_index(int x, int y)
{
    // Rows are stored bottom-up, so the picture's top row is the last 64 entries: (20, 5) is entry
    // 58 * 64 + 20 = 3732.
    return (63 - y) * 64 + x;
}

TEST(AssetFiles, EveryBitmapIsAPlainBottomUp24BitFileOfItsSize)
{
    for (const BitmapEntry& e : BitmapCatalogue) {
        SCOPED_TRACE(e.path);
        std::vector<uint8_t> b = read_file(run_path(e.path));
        // Fatal, because the header reads below go up to byte 33 without checking bounds.
        ASSERT_GE(b.size(), 54u);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(u32(b, 2), b.size());
        EXPECT_EQ(u32(b, 10), 54u); // pixels right after the two headers, where the loader reads them
        EXPECT_EQ(u32(b, 14), 40u);
        // Read as signed: a negative BMP height means rows stored top-down, which the next check
        // rejects.
        int32_t width = (int32_t)u32(b, 18), height = (int32_t)u32(b, 22);
        EXPECT_GT(height, 0);
        EXPECT_EQ((size_t)width * (size_t)height, e.pixels);
        // BMP pads each row to a multiple of four bytes. A width whose rows need no padding (64
        // pixels are 192 bytes) lets the pixels be read as one unbroken run.
        EXPECT_EQ(width * 3 % 4, 0);
        EXPECT_EQ(u16(b, 26), 1u);
        EXPECT_EQ(u16(b, 28), 24u);
        // Compression 0 means plain, uncompressed pixels.
        EXPECT_EQ(u32(b, 30), 0u);
        EXPECT_EQ(b.size(), 54 + 3 * e.pixels);
    }
}

TEST(AssetFiles, EverySoundIsShortAudible16BitMonoPcm)
{
    for (const char* name : SoundFiles) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> b = read_file(run_path(name));
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        // Two neighbouring tags in one comparison: the form type and the name of the format chunk,
        // whose trailing space belongs to it.
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        // The RIFF size leaves out the eight bytes of the tag and the size field itself.
        EXPECT_EQ(u32(b, 4), b.size() - 8);
        EXPECT_EQ(u16(b, 20), 1u); // PCM
        EXPECT_EQ(u16(b, 22), 1u); // mono
        uint32_t rate = u32(b, 24);
        // Bytes per second: one channel of two-byte samples.
        EXPECT_EQ(u32(b, 28), rate * 2);
        EXPECT_EQ(u16(b, 34), 16u);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        uint32_t data = u32(b, 40);
        // The samples must run to the very end of the file; the loop and the end check below rely
        // on that.
        ASSERT_EQ(data, b.size() - 44);
        double seconds = data / 2.0 / rate;
        EXPECT_GT(seconds, 0.05);
        EXPECT_LT(seconds, 4.0);
        int peak = 0;
        // The cast to int16_t restores the sign: 0xFFFF is the quiet sample -1, not 65535.
        // Widening to int before abs keeps -32768 representable as 32768.
        for (size_t i = 44; i + 1 < b.size(); i += 2) peak = std::max(peak, std::abs((int)(int16_t)u16(b, i)));
        EXPECT_GT(peak, 8000);
        // No click at either end.
        EXPECT_LT(std::abs((int)(int16_t)u16(b, 44)), 2000);
        EXPECT_LT(std::abs((int)(int16_t)u16(b, b.size() - 2)), 2000);
    }
}

TEST(AssetFiles, TheGeneratorWritesTheSameBytesEveryRun)
{
    // The process id keeps test runs that overlap in time out of each other's directory.
    std::string out =
        (std::filesystem::temp_directory_path() / ("skarvel-assets-" + std::to_string(getpid()))).string();
    std::string tool = run_path("skarvel-assets");
    pid_t pid = fork();
    if (pid == 0) {
        execl(tool.c_str(), tool.c_str(), out.c_str(), (char*)nullptr);
        // Reached only when execl fails. _exit ends the child without running the parent's exit
        // handlers or flushing its copied output buffers, and the 127 then fails the exit status
        // check in the parent.
        _exit(127);
    }
    int status = 0;
    // The files are complete only once the child has ended, so the comparisons must come after
    // this wait.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS means something only after a normal exit, not after a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const BitmapEntry& e : BitmapCatalogue)
        EXPECT_TRUE(read_file(out + "/" + e.path) == read_file(run_path(e.path))) << e.path;
    EXPECT_TRUE(read_file(out + "/" + BigFontPath) == read_file(run_path(BigFontPath))) << BigFontPath;
    for (const char* name : SoundFiles) EXPECT_TRUE(read_file(out + "/" + name) == read_file(run_path(name))) << name;
    // The speech synthesiser's temporary files are gone.
    int files = 0;
    // Comparing by name would miss extra files, so the regular files are counted as well.
    for (const auto& entry : std::filesystem::directory_iterator(out + "/sounds")) files += entry.is_regular_file();
    EXPECT_EQ(files, SoundEventCount);
    std::filesystem::remove_all(out);
}

class GeneratedAssets : public ::testing::Test {
  protected:
    // Runs once before the suite's first test. The arrays are shared by all its tests, so a test
    // that changed a picture would affect those after it.
    static void SetUpTestSuite() { load_all(); }
};

bool ice_at(int x, int y)
{
    // Keeps only the green channel in place and asks for at least 0xC0: 0xD0F0FF gives 0xF000 and
    // is ice, 0x00BF00 gives 0xBF00 and is not. Coordinates are not checked against the canvas.
    return (g_field_canvas[y * FieldWidth + x] & 0xFF00) >= 0xC000;
}

TEST_F(GeneratedAssets, EveryFaceoffSpotStandsOnOpenIce)
{
    for (int c = 0; c < 16; c++) {
        const FaceoffSpot& s = FaceoffSpots[c];
        // A 7 × 7 square centred on the spot, 49 pixels, must be clear of paint.
        for (int dy = -3; dy <= 3; dy++)
            for (int dx = -3; dx <= 3; dx++)
                EXPECT_TRUE(ice_at(s.x + dx, s.y + dy)) << "spot " << c << " " << dx << "," << dy;
    }
}

TEST_F(GeneratedAssets, MinimapShowsMostOfTheRinkAsIceButNotFramesLinesOrBoards)
{
    // Derives MinimapMask from the canvas that load_all has filled, so it must run before any cell
    // is read.
    minimap_build();
    int ice = 0;
    // Cells hold 0 or 1, so their sum is the number of ice cells.
    for (uint8_t cell : MinimapMask) ice += cell;
    EXPECT_GT(ice, MinimapCols * MinimapRows * 7 / 10);
    // One cell covers 10 × 10 canvas pixels: (1024, 300) falls in column 102, row 30.
    auto cell = [](int x, int y) { return MinimapMask[(y / 10) * MinimapCols + x / 10]; };
    for (const FrameBar* frame : {LeftFrame, RightFrame}) {
        for (int k = 0; k < 3; k++) {
            const RinkRect& r = frame[k].rect;
            // Walks the pixels strictly inside the bar. Every cell they touch must be dark, even
            // one the bar covers only in part.
            for (int y = (int)r.y0 + 1; y < (int)r.y1; y++)
                for (int x = (int)r.x0 + 1; x < (int)r.x1; x++) ASSERT_EQ(cell(x, y), 0) << x << "," << y;
        }
    }
    // The red centre line, the corners beyond the boards and the boards themselves are not ice.
    EXPECT_EQ(cell(1024, 300), 0);
    EXPECT_EQ(cell(0, 0), 0);
    EXPECT_EQ(cell(2047, 1023), 0);
    EXPECT_EQ(cell(1000, 0), 0);
    EXPECT_EQ(cell(1000, 1023), 0);
}

TEST_F(GeneratedAssets, EachStrideMaskIsExactlyWhatEveryPictureOfThatFrameDraws)
{
    for (int f = 0; f < 5; f++) {
        const uint32_t* mask = PlayerFrames + (10 + f) * ImagePixels;
        // The frames come in blocks of five, and the third block holds the masks. Stride 2 has its
        // mask at 12, shared by pictures 2, 7, 17 and 22.
        for (int picture : {f, 5 + f, 15 + f, 20 + f}) {
            const uint32_t* img = PlayerFrames + picture * ImagePixels;
            for (int i = 0; i < ImagePixels; i++) {
                ASSERT_TRUE(mask[i] == 0 || mask[i] == 0xFFFFFF) << f << " " << i;
                // Holds in both directions: a black pixel inside the figure would fail just as a
                // coloured one outside the mask would.
                ASSERT_EQ(opaque(mask, i), img[i] != 0) << "frame " << picture << " pixel " << i;
            }
        }
        // The blade, where the game keeps the puck: opaque in the picture's upper left, as the game draws it.
        for (int y = 5; y <= 7; y++)
            for (int x = 20; x <= 23; x++) EXPECT_TRUE(opaque(mask, sprite_index(x, y))) << f << " " << x << "," << y;
        // Row 57 is the blade's row 6 mirrored top to bottom; ink here would mean a picture stored
        // upside down.
        EXPECT_FALSE(opaque(mask, sprite_index(22, 63 - 6)));
        EXPECT_FALSE(opaque(mask, sprite_index(0, 0)));
        EXPECT_TRUE(opaque(mask, sprite_index(32, 30)));
    }
}

TEST_F(GeneratedAssets, ItemPuckAndBloodMasksCutOutTheirPictures)
{
    struct Pair {
        const uint32_t *picture, *mask;
        int pixels;
        // The least opaque pixels accepted, so an empty picture with an equally empty mask fails.
        int min_opaque;
    };
    // ItemImages alternates picture and mask: item 3 has its picture at 6 and its mask at 7.
    std::vector<Pair> pairs;
    for (int k = 0; k < 7; k++)
        pairs.push_back({ItemImages + 2 * k * ImagePixels, ItemImages + (2 * k + 1) * ImagePixels, ImagePixels, 150});
    pairs.push_back({PuckImage, PuckMask, 256, 120});
    pairs.push_back({BloodImage, BloodMask, ImagePixels, 400});
    for (size_t n = 0; n < pairs.size(); n++) {
        const Pair& p = pairs[n];
        int count = 0;
        for (int i = 0; i < p.pixels; i++) {
            ASSERT_EQ(opaque(p.mask, i), p.picture[i] != 0) << n << " " << i;
            count += opaque(p.mask, i);
        }
        EXPECT_GE(count, p.min_opaque) << n;
        // A mask that is opaque everywhere would cut out nothing and show the whole square.
        EXPECT_LT(count, p.pixels) << n;
    }
    // A weapon is gripped at the picture's centre, where it turns in the player's hand.
    for (int k : {0, 1}) EXPECT_TRUE(opaque(ItemImages + (2 * k + 1) * ImagePixels, sprite_index(32, 32))) << k;
}

struct GlyphSpan {
    int start, end;
};

// A non-zero pixel in row 0 starts the next glyph, and glyph 0 starts at column 0 with or without
// a marker. Markers at 3, 7 and 8 give [0, 3), [3, 7), [7, 8) and a last span from 8. The index in
// the result is the character code, so g['A'] is the glyph of A.
std::vector<GlyphSpan> glyph_spans()
{
    std::vector<GlyphSpan> spans;
    int start = 0;
    for (int x = 1; x < TextFontWidth; x++) {
        if (TextFont[x]) {
            spans.push_back({start, x});
            start = x;
        }
    }
    // The last glyph has no marker to close it, so it is ended at the strip's last column.
    spans.push_back({start, TextFontWidth - 1});
    return spans;
}

// The end column is excluded because it belongs to the next glyph. Callers pass rows from 1 up,
// since row 0 holds the markers and would count as ink.
bool glyph_ink(const GlyphSpan& g, int row)
{
    for (int x = g.start; x < g.end; x++)
        if (TextFont[row * TextFontWidth + x]) return true;
    return false;
}

TEST_F(GeneratedAssets, TextFontHasAGlyphForEveryCodeWithPlausibleWidths)
{
    std::vector<GlyphSpan> g = glyph_spans();
    // Fatal, because the checks below index up to code 127.
    ASSERT_GE(g.size(), 128u); // glyph 0 and one per code 1..127
    for (int c = 1; c < 32; c++) EXPECT_LE(g[c].end - g[c].start, 2) << c;
    EXPECT_LE(g[127].end - g[127].start, 2);
    int space = g[' '].end - g[' '].start;
    EXPECT_GE(space, 3);
    EXPECT_LE(space, 8);
    for (int r = 1; r <= 12; r++) EXPECT_FALSE(glyph_ink(g[' '], r));
    for (int c = 33; c <= 126; c++) {
        int w = g[c].end - g[c].start;
        EXPECT_GE(w, 2) << (char)c;
        EXPECT_LE(w, 14) << (char)c;
        bool ink = false;
        for (int r = 1; r <= 12; r++) ink = ink || glyph_ink(g[c], r);
        EXPECT_TRUE(ink) << (char)c;
    }
    EXPECT_GT(g['W'].end - g['W'].start, g['i'].end - g['i'].start); // proportional
}

TEST_F(GeneratedAssets, TextFontLinesRunTopDownWithRoomForDescenders)
{
    std::vector<GlyphSpan> g = glyph_spans();
    // Gives 0 for a glyph without ink, so a blank g, p or y cannot pass as reaching below the
    // baseline.
    auto lowest = [&](int c) {
        int row = 0;
        for (int r = 1; r <= 12; r++)
            if (glyph_ink(g[c], r)) row = r;
        return row;
    };
    // Gives 13, one past the last row, for a glyph without ink, so a blank E cannot pass as taller
    // than x.
    auto highest = [&](int c) {
        for (int r = 1; r <= 12; r++)
            if (glyph_ink(g[c], r)) return r;
        return 13;
    };
    for (char c : {'A', 'H', 'x', '0'}) EXPECT_EQ(lowest(c), lowest('E')) << c; // one baseline
    for (char c : {'g', 'p', 'y'}) {
        EXPECT_GT(lowest(c), lowest('E')) << c;
        EXPECT_LE(lowest(c), 12);
    }
    EXPECT_LT(highest('E'), highest('x')); // capitals reach above the lower case, so row 1 is the top
    EXPECT_GE(highest('E'), 1);
}

TEST_F(GeneratedAssets, EveryDigitCellHasUprightGreyInk)
{
    constexpr int Cell = 32;
    auto ink = [](int cell, int screen_row) {
        int n = 0;
        for (int x = 0; x < Cell; x++) {
            // Screen row 0 is file row 31, and each digit takes 32 columns: cell 7 starts at
            // column 224.
            uint32_t p = DigitFont[(31 - screen_row) * DigitFontWidth + cell * Cell + x];
            // The scoreboard shows a digit through a single colour channel (blue, red or green),
            // so all three must carry the same ink.
            EXPECT_EQ(p & 0xFF, p >> 16 & 0xFF);
            EXPECT_EQ(p & 0xFF, p >> 8 & 0xFF);
            n += (p & 0xFF) >= 0x80;
        }
        return n;
    };
    // Ten digits and cell 10, which the scoreboard puts between the two numbers.
    for (int cell = 0; cell < 11; cell++) {
        int total = 0;
        for (int r = 0; r < Cell; r++) total += ink(cell, r);
        EXPECT_GT(total, 40) << cell;
    }
    // A 7's bar is at the top of the screen: the last file row is the digit's top.
    int top = 0, bottom = 0;
    for (int r = 0; r < 16; r++) top += ink(7, r);
    for (int r = 16; r < Cell; r++) bottom += ink(7, r);
    EXPECT_GT(top, bottom);
}

// A small frame of one colour in which single sprites are drawn by the game's own code.
class SpriteCanvas {
  public:
    static constexpr int Size = 200;
    static constexpr uint32_t Empty = 0x123457; // a colour no picture uses

    // Remembers the current framebuffer before redirecting g_fb to its own pixels; the destructor
    // puts it back, even when a fatal assertion leaves the test early.
    SpriteCanvas() : saved_(g_fb) { g_fb = {pixels_.data(), Size, Size}; }
    ~SpriteCanvas() { g_fb = saved_; }
    // g_fb holds a pointer into pixels_, and the destructor resets a global, so a copy would
    // restore it a second time.
    SpriteCanvas(const SpriteCanvas&) = delete;
    SpriteCanvas& operator=(const SpriteCanvas&) = delete;

    void clear() { std::fill(pixels_.begin(), pixels_.end(), Empty); }
    uint32_t at(int x, int y) const { return pixels_[(size_t)y * Size + x]; }
    uint32_t& at(int x, int y) { return pixels_[(size_t)y * Size + x]; }
    // The larger side of the box around everything drawn since the last clear.
    int drawn_extent() const
    {
        // The box starts inside out, so the first drawn pixel sets all four sides. If x1 is still
        // -1 at the end, nothing was drawn and the extent is 0; columns 84 to 115 give 32.
        int x0 = Size, y0 = Size, x1 = -1, y1 = -1;
        for (int y = 0; y < Size; y++) {
            for (int x = 0; x < Size; x++) {
                if (at(x, y) == Empty) continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
        return x1 < 0 ? 0 : std::max(x1 - x0 + 1, y1 - y0 + 1);
    }

  private:
    std::vector<uint32_t> pixels_ = std::vector<uint32_t>((size_t)Size * Size, Empty);
    Framebuffer saved_;
};

int luminance(uint32_t c)
{
    // The weights add up to 1000, so white gives 255 and black 0, while pure red gives only 76.
    return (int)((299 * (c >> 16 & 0xFF) + 587 * (c >> 8 & 0xFF) + 114 * (c & 0xFF)) / 1000);
}

TEST_F(GeneratedAssets, PowerUpsLyingOnTheIceAreAboutASkatersSize)
{
    SpriteCanvas canvas;
    canvas.clear();
    draw_player_sprite(100, 100, 0.0, 1.0, 0, 0);
    int skater = canvas.drawn_extent();
    // Guards the ratios below, which a skater that drew nothing would make meaningless.
    ASSERT_GT(skater, 30);
    for (int kind = PowerUpMirror; kind < PowerUpKindCount; kind++) {
        canvas.clear();
        // Pictures sit at even indices with their masks after them, hence twice the kind.
        draw_item_sprite(100, 100, 0.0, 1.0, 2 * kind);
        int item = canvas.drawn_extent();
        // The range 0.7 to 1.3 in whole numbers: against a skater of 40 pixels an item may measure
        // 28 to 52.
        EXPECT_GE(item * 10, skater * 7) << "kind " << kind << ": " << item << " px against a skater's " << skater;
        EXPECT_LE(item * 10, skater * 13) << "kind " << kind << ": " << item << " px against a skater's " << skater;
    }
}

// Runs of rink pixels along a row that are not open ice: the lines, rings and dots it crosses.
std::vector<int> markings_along(int y)
{
    std::vector<int> centres;
    int start = -1;
    // Leaves out 20 columns at each end, so a 32-pixel square around any returned centre stays
    // inside the canvas row.
    for (int x = 20; x < FieldWidth - 20; x++) {
        bool ice = ice_at(x, y);
        if (!ice && start < 0) start = x;
        if (ice && start >= 0) {
            // Runs narrower than three pixels are dropped. x is already the first ice pixel after
            // the run, so one from 300 to 305 gives (300 + 306) / 2 = 303.
            if (x - start >= 3) centres.push_back((start + x) / 2);
            start = -1;
        }
    }
    return centres;
}

TEST_F(GeneratedAssets, ThePuckStandsOutOnWhiteIceAndOnEveryLine)
{
    constexpr int Row = 300;
    std::vector<int> spots = markings_along(Row);
    ASSERT_GE(spots.size(), 5u); // both goal lines, both blue lines, the centre line at least
    spots.push_back(400);        // open ice
    ASSERT_TRUE(ice_at(400, Row));
    SpriteCanvas canvas;
    for (int x : spots) {
        SCOPED_TRACE(x);
        // The rink around the spot, with the puck's square centred on it as the game draws it.
        for (int dy = 0; dy < 32; dy++)
            for (int dx = 0; dx < 32; dx++)
                canvas.at(dx, dy) = g_field_canvas[(Row - 16 + dy) * FieldWidth + x - 16 + dx];
        // Must be copied before the puck is drawn; it is the only record of what lay beneath.
        std::vector<uint32_t> under;
        for (int dy = 0; dy < 32; dy++)
            for (int dx = 0; dx < 32; dx++) under.push_back(canvas.at(dx, dy));
        draw_puck_sprite(16, 16);
        int drawn = 0, apart = 0, standing_out = 0;
        for (int dy = 0; dy < 32; dy++) {
            for (int dx = 0; dx < 32; dx++) {
                uint32_t now = canvas.at(dx, dy), before = under[dy * 32 + dx];
                // A pixel the puck repainted in the same colour cannot be told from an untouched
                // one and counts as neither.
                if (now == before) continue;
                drawn++;
                int contrast = std::abs(luminance(now) - luminance(before));
                // The counts nest: a contrast of 120 adds to both apart and standing_out, one of
                // 60 only to apart.
                apart += contrast >= 40;
                standing_out += contrast >= 100;
            }
        }
        EXPECT_GE(drawn, 40);
        // Most of it differs from what lies under it, and a clear ring or body stands out.
        EXPECT_GE(apart, 36) << "the rink there is " << std::hex << g_field_canvas[Row * FieldWidth + x];
        EXPECT_GE(standing_out, 12) << "the rink there is " << std::hex << g_field_canvas[Row * FieldWidth + x];
    }
}

TEST_F(GeneratedAssets, TextFontStrokesAreTwoPixelsWide)
{
    std::vector<GlyphSpan> g = glyph_spans();
    int ink = 0, paired = 0;
    for (int c = 0; c < 128; c++) {
        if (!isalnum(c)) continue;
        for (int r = 1; r <= 12; r++) {
            for (int x = g[c].start; x < g[c].end; x++) {
                if (!TextFont[r * TextFontWidth + x]) continue;
                ink++;
                // The span's limits keep ink of the neighbouring glyph from passing as part of
                // this stroke.
                bool left = x > g[c].start && TextFont[r * TextFontWidth + x - 1];
                bool right = x + 1 < g[c].end && TextFont[r * TextFontWidth + x + 1];
                paired += left || right;
            }
        }
    }
    // With hardly any ink the percentage below would prove nothing.
    ASSERT_GT(ink, 1000);
    // Thin strokes leave most ink pixels alone in their row; bold ones almost never.
    EXPECT_GE(paired * 100, ink * 90) << paired << " of " << ink;
}

TEST_F(GeneratedAssets, EveryDigitIsRingedByADarkEdge)
{
    constexpr int Cell = 32;
    for (int cell = 0; cell < 11; cell++) {
        SCOPED_TRACE(cell);
        // Here y is the file row, not the screen row; the ring is checked on all four sides, so
        // the direction does not matter.
        auto ink = [&](int x, int y) { return DigitFont[y * DigitFontWidth + cell * Cell + x] & 0xFF; };
        for (int y = 0; y < Cell; y++) {
            for (int x = 0; x < Cell; x++) {
                uint32_t v = ink(x, y);
                // Dim pixels are the edge itself and may touch the background.
                if (v < 0x80) continue;
                // Bright ink never meets the background directly, nor the cell's border.
                ASSERT_TRUE(x > 0 && x + 1 < Cell && y > 0 && y + 1 < Cell) << x << "," << y;
                EXPECT_TRUE(ink(x - 1, y) && ink(x + 1, y) && ink(x, y - 1) && ink(x, y + 1)) << x << "," << y;
            }
        }
    }
}

} // namespace
