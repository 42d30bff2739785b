// Text and HUD: glyphs from the font strip, labels, scoreboard, frame rate, minimap and message list.
#include "render/hud.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/raster.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

constexpr int GlyphRows = 12;
// The marker search gives up at the last column, so a glyph never reaches past the strip.
constexpr int LastFontColumn = TextFontWidth - 1;

constexpr int DigitCell = 32;
constexpr int SeparatorCell = 10;
constexpr int ScoreboardTop = 2;
constexpr int ScoreLeftOffset = -173; // from the window's centre column
constexpr int ClockLeftOffset = 7;
constexpr uint32_t BlueScoreInk = 0x0000FF;
constexpr uint32_t RedScoreInk = 0xFF0000;
constexpr uint32_t SeparatorInk = 0xFFFFFF;
constexpr uint32_t ClockInk = 0x00FF00;
// Two digits a team: larger scores stay on 99 so no cell falls beyond the separator.
constexpr int MaxShownScore = 99;

constexpr uint32_t PeriodColour = 0x2050C0;
constexpr uint32_t FpsColour = 0x00C000;
constexpr uint32_t MessageColour = 0xA060A0;
constexpr uint32_t PuckDotColour = 0xFFFF80;

constexpr int MinimapLeft = 2;
constexpr int MinimapBottomOffset = 105; // the map's top row is height - 105
constexpr int MinimapScale = 10;

constexpr int MessageLeft = 216;
constexpr int MessageTopOffset = 96; // the oldest line's shadow is at height - 96
constexpr int MessageLineHeight = 12;
static_assert((MessageSlots & (MessageSlots - 1)) == 0, "the ring index is masked");

int next_marker(int column)
{
    int c = column + 1;
    while (c < LastFontColumn && TextFont[c] == 0) c++;
    return c;
}

// The first column of glyph code: its code-th marker after column 0, or the last column when the row has
// fewer.
int glyph_start(int code)
{
    if (code <= 0) return 0;
    int remaining = code;
    for (int c = 1; c < LastFontColumn; c++) {
        if (TextFont[c] != 0 && --remaining == 0) return c;
    }
    return LastFontColumn;
}

// Where each glyph starts and ends, worked out from the marker row once and again whenever that row is found
// changed (a font reload, or a test painting its own), so a glyph costs a look-up instead of a walk. Within a
// frame the row is compared once (see picture_epoch), and each glyph's ink is read into bit rows on its first use.
constexpr int GlyphCodes = 128;
constexpr int MaxBitGlyph = 64; // wider glyphs (only a font painted by a test) are drawn from the strip itself
struct GlyphTable {
    uint32_t markers[LastFontColumn];
    int start[GlyphCodes];
    int end[GlyphCodes];
    bool built = false;
    uint64_t epoch = 0;                      // the marker row was last compared in this one
    uint64_t ink_epoch[GlyphCodes] = {};     // ink[code] was read in this one
    uint64_t ink[GlyphCodes][GlyphRows + 1]; // bit k of row r: column start + k has ink
};
GlyphTable g_glyphs;

const GlyphTable& glyph_table(uint64_t epoch)
{
    GlyphTable& t = g_glyphs;
    if (t.built && t.epoch == epoch) return t;
    t.epoch = epoch;
    if (t.built && memcmp(t.markers, TextFont, sizeof t.markers) == 0) return t;
    memcpy(t.markers, TextFont, sizeof t.markers);
    for (int code = 0; code < GlyphCodes; code++) {
        t.start[code] = glyph_start(code);
        t.end[code] = next_marker(t.start[code]);
        t.ink_epoch[code] = 0;
    }
    t.built = true;
    return t;
}

const uint64_t* glyph_ink(int glyph)
{
    GlyphTable& t = g_glyphs;
    uint64_t* rows = t.ink[glyph];
    if (t.ink_epoch[glyph] == t.epoch) return rows;
    const int s = t.start[glyph], w = t.end[glyph] - s;
    for (int r = 1; r <= GlyphRows; r++) {
        const uint32_t* ink = TextFont + r * TextFontWidth + s;
        uint64_t bits = 0;
        for (int k = 0; k < w; k++) bits |= (uint64_t)(ink[k] != 0) << k;
        rows[r] = bits;
    }
    t.ink_epoch[glyph] = t.epoch;
    return rows;
}

#if defined(__x86_64__) || defined(__i386__)
// Lane j of entry b is all ones when bit j of b is set: a group of pixels' choice from its ink bits, four
// pixels (SSE2) or eight (AVX2) at a time.
template <int Lanes> struct LaneTable {
    alignas(32) uint32_t lanes[1 << Lanes][Lanes];
};
template <int Lanes> constexpr LaneTable<Lanes> make_lane_table()
{
    LaneTable<Lanes> t{};
    for (int b = 0; b < (1 << Lanes); b++)
        for (int j = 0; j < Lanes; j++) t.lanes[b][j] = (b >> j & 1) ? ~0u : 0u;
    return t;
}
constexpr LaneTable<4> NibbleTable16 = make_lane_table<4>();
constexpr const uint32_t (&NibbleLanes)[16][4] = NibbleTable16.lanes;
constexpr LaneTable<8> ByteTable256 = make_lane_table<8>();
constexpr const uint32_t (&ByteLanes)[256][8] = ByteTable256.lanes;
#endif

// The bits below n.
inline uint64_t low_bits(int n)
{
    return n >= 64 ? ~0ull : (1ull << n) - 1;
}

#if defined(__x86_64__) || defined(__i386__)
// A glyph's rows eight pixels at a time: each group of columns with ink is read, its inked pixels set to the
// colour, and written back; groups without ink are not touched.
__attribute__((target("avx2"))) void glyph_rows_avx2(const uint64_t* rows, int x, int y, int groups, uint32_t colour)
{
    const __m256i ink = _mm256_set1_epi32((int)colour);
    for (int r = 1; r <= GlyphRows; r++) {
        const int Y = y + r;
        uint64_t bits = rows[r];
        if (Y < 0 || Y >= g_fb.height || bits == 0) continue;
        uint32_t* dst = g_fb.pixels + Y * g_fb.width + x;
        for (int g = 0; g < groups; g++, bits >>= 8) {
            if ((bits & 0xFF) == 0) continue;
            const __m256i m = _mm256_load_si256((const __m256i*)ByteLanes[bits & 0xFF]);
            __m256i* d = (__m256i*)(dst + 8 * g);
            _mm256_storeu_si256(d, _mm256_blendv_epi8(_mm256_loadu_si256(d), ink, m));
        }
    }
}
#endif

// One glyph by the table; the caller has checked it against the marker row.
int glyph_at(const GlyphTable& table, int x, int y, int code, uint32_t colour)
{
    const int glyph = std::max<int>((int8_t)code, 0); // bytes 128-255 are negative and select glyph 0
    const int s = table.start[glyph];
    const int e = table.end[glyph];
    // Whole glyph off the frame: nothing to visit.
    if (x >= g_fb.width || x + (e - s) <= 0 || y + 1 >= g_fb.height || y + GlyphRows < 0) return x + (e - s);
    int k0 = std::max(0, -x);
    int k1 = std::min(e - s, g_fb.width - x);
    if (e - s <= MaxBitGlyph) {
        // Runs of ink, each a run of set bits, are written whole; only the visible columns are kept.
        const uint64_t* rows = glyph_ink(glyph);
        const uint64_t visible = k0 < k1 ? low_bits(k1) & ~low_bits(k0) : 0;
#if defined(__x86_64__) || defined(__i386__)
        // A glyph whose groups of four columns all lie inside the frame's row is written four pixels at a time,
        // each pixel either the colour or itself.
        if (raster_path() == RasterPath::Avx2 && x >= 0 && x + 8 * ((e - s + 7) / 8) <= g_fb.width) {
            glyph_rows_avx2(rows, x, y, (e - s + 7) / 8, colour);
            return x + (e - s);
        }
        const int groups = (e - s + 3) / 4;
        if (x >= 0 && x + 4 * groups <= g_fb.width) {
            const __m128i ink = _mm_set1_epi32((int)colour);
            for (int r = 1; r <= GlyphRows; r++) {
                const int Y = y + r;
                uint64_t bits = rows[r];
                if (Y < 0 || Y >= g_fb.height || bits == 0) continue;
                uint32_t* dst = g_fb.pixels + Y * g_fb.width + x;
                for (int g = 0; g < groups; g++, bits >>= 4) {
                    const __m128i m = _mm_load_si128((const __m128i*)NibbleLanes[bits & 15]);
                    __m128i* d = (__m128i*)(dst + 4 * g);
                    _mm_storeu_si128(d, _mm_or_si128(_mm_andnot_si128(m, _mm_loadu_si128(d)), _mm_and_si128(m, ink)));
                }
            }
            return x + (e - s);
        }
#endif
        for (int r = 1; r <= GlyphRows; r++) {
            int Y = y + r;
            uint64_t bits = rows[r] & visible;
            if (Y < 0 || Y >= g_fb.height || bits == 0) continue;
            uint32_t* dst = g_fb.pixels + Y * g_fb.width;
            while (bits) {
                const int a = __builtin_ctzll(bits);
                const uint64_t rest = ~(bits >> a);
                const int run = rest == 0 ? 64 - a : __builtin_ctzll(rest);
                for (int c = x + a; c < x + a + run; c++) dst[c] = colour;
                bits &= ~(low_bits(run) << a);
            }
        }
        return x + (e - s);
    }
    // Row by row: the font's rows lie 4 KB apart, so walking a column would fight over one cache set.
    for (int r = 1; r <= GlyphRows; r++) {
        int Y = y + r;
        if (Y < 0 || Y >= g_fb.height || k0 >= k1) continue;
        // Both pointers start at the first visible column, so none points outside its array.
        const uint32_t* ink = TextFont + r * TextFontWidth + s + k0;
        uint32_t* dst = g_fb.pixels + Y * g_fb.width + x + k0;
        // Runs of ink are written whole; the gaps between them are passed over.
        const int n = k1 - k0;
        int k = 0;
        while (k < n) {
            while (k < n && ink[k] == 0) k++;
            int run = k;
            while (run < n && ink[run] != 0) run++;
            for (int c = k; c < run; c++) dst[c] = colour;
            k = run;
        }
    }
    return x + (e - s);
}

#if defined(__x86_64__) || defined(__i386__)
// A glyph's shadow and colour in one pass over its rows, eight pixels at a time from column x − 1: in each
// group the shadow's ink, then the colour's over it.
__attribute__((target("avx2"))) void glyph_pair_rows_avx2(const uint64_t* rows, int x, int y, int dy, int groups,
                                                          uint32_t colour)
{
    const __m256i shadow_ink = _mm256_set1_epi32((int)ShadowColour), colour_ink = _mm256_set1_epi32((int)colour);
    // The rows either part reaches, cut to the frame once.
    const int first = std::max(y + 1 + std::min(dy, 0), 0);
    const int last = std::min(y + GlyphRows + std::max(dy, 0), g_fb.height - 1);
    for (int Y = first; Y <= last; Y++) {
        const int rs = Y - y, rc = Y - y - dy;
        // Column x − 1 is bit 0: the shadow's ink one bit up, the colour's as it is.
        uint64_t shadow = rs >= 1 && rs <= GlyphRows ? rows[rs] << 1 : 0;
        uint64_t ink = rc >= 1 && rc <= GlyphRows ? rows[rc] : 0;
        if ((shadow | ink) == 0) continue;
        uint32_t* dst = g_fb.pixels + Y * g_fb.width + x - 1;
        for (int g = 0; g < groups; g++, shadow >>= 8, ink >>= 8) {
            if (((shadow | ink) & 0xFF) == 0) continue;
            const __m256i ms = _mm256_load_si256((const __m256i*)ByteLanes[shadow & 0xFF]);
            const __m256i mc = _mm256_load_si256((const __m256i*)ByteLanes[ink & 0xFF]);
            __m256i* d = (__m256i*)(dst + 8 * g);
            const __m256i shaded = _mm256_blendv_epi8(_mm256_loadu_si256(d), shadow_ink, ms);
            _mm256_storeu_si256(d, _mm256_blendv_epi8(shaded, colour_ink, mc));
        }
    }
}
#endif

// One glyph's shadow at (x, y) and its colour at (x − 1, y + dy); the caller has checked the table.
int glyph_pair_at(const GlyphTable& table, int x, int y, int dy, int code, uint32_t colour)
{
    const int glyph = std::max<int>((int8_t)code, 0);
    const int w = table.end[glyph] - table.start[glyph];
#if defined(__x86_64__) || defined(__i386__)
    // Both in one pass where the glyph's columns, and the one before them, lie inside the frame's rows.
    const int groups = (w + 1 + 7) / 8;
    if (raster_path() == RasterPath::Avx2 && w < MaxBitGlyph && x >= 1 && x - 1 + 8 * groups <= g_fb.width) {
        glyph_pair_rows_avx2(glyph_ink(glyph), x, y, dy, groups, colour);
        return x + w;
    }
#endif
    glyph_at(table, x, y, code, ShadowColour);
    glyph_at(table, x - 1, y + dy, code, colour);
    return x + w;
}

// One 32 x 32 cell of the digit font, its last file row at the top; only ink that survives the AND is written.
void draw_digit_cell(int left, int cell, uint32_t ink)
{
    cell = std::clamp(cell, 0, SeparatorCell);
    for (int i = 0; i < DigitCell; i++) {
        int y = ScoreboardTop + i;
        if (y < 0 || y >= g_fb.height) continue;
        const uint32_t* src = DigitFont + (DigitCell - 1 - i) * DigitFontWidth + cell * DigitCell;
        uint32_t* dst = g_fb.pixels + y * g_fb.width;
        // Only the columns inside the frame; a select instead of a branch on the ink.
        const int k0 = std::max(0, -left), k1 = std::min(DigitCell, g_fb.width - left);
        int k = k0;
#if defined(__x86_64__) || defined(__i386__)
        const __m128i ink4 = _mm_set1_epi32((int)ink), zero = _mm_setzero_si128();
        for (; k + 4 <= k1; k += 4) {
            const __m128i p = _mm_and_si128(_mm_loadu_si128((const __m128i*)(src + k)), ink4);
            __m128i* d = (__m128i*)(dst + left + k);
            const __m128i keep = _mm_cmpeq_epi32(p, zero);
            _mm_storeu_si128(d, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(d), keep), p));
        }
#endif
        for (; k < k1; k++) {
            const uint32_t p = src[k] & ink;
            const uint32_t keep = 0u - (uint32_t)(p == 0);
            dst[left + k] = (dst[left + k] & keep) | p;
        }
    }
}

void draw_dot(int mx, int my, uint32_t colour, bool large)
{
    put_pixel(mx, my, colour);
    put_pixel(mx + 1, my, colour);
    put_pixel(mx, my - 1, colour);
    put_pixel(mx + 1, my - 1, colour);
    if (!large) return;
    put_pixel(mx, my - 2, colour);
    put_pixel(mx + 1, my - 2, colour);
    put_pixel(mx + 2, my - 2, colour);
    put_pixel(mx + 2, my - 1, colour);
    put_pixel(mx + 2, my, colour);
}

void map_dot(double x, double y, uint32_t colour, bool large)
{
    int mx = rink_int(x) / MinimapScale + MinimapLeft;
    int my = rink_int(y) / MinimapScale + g_fb.height - MinimapBottomOffset;
    draw_dot(mx, my, colour, large);
}

} // namespace

int draw_glyph(int x, int y, int code, uint32_t colour)
{
    return glyph_at(glyph_table(picture_epoch()), x, y, code, colour);
}

void draw_text(int x, int y, const char* text, uint32_t colour)
{
    const GlyphTable& table = glyph_table(picture_epoch());
    for (const char* c = text; *c != '\0'; c++) x = glyph_at(table, x, y, (unsigned char)*c, colour);
}

int text_width(const char* text)
{
    const GlyphTable& table = glyph_table(picture_epoch());
    int w = 0;
    for (const char* c = text; *c != '\0'; c++) {
        const int glyph = std::max<int>((int8_t)*c, 0);
        w += table.end[glyph] - table.start[glyph];
    }
    return w;
}

// The shadow, then the colour a column left and dy rows down, glyph by glyph instead of text by text: the same
// pixels, since a glyph's colour ends a column short of the next glyph, where that one's shadow starts, and
// every later colour lies over every earlier shadow as before.
void draw_shadowed_pair(int x, int y, int dy, const char* text, uint32_t colour)
{
    const GlyphTable& table = glyph_table(picture_epoch());
    for (const char* c = text; *c != '\0'; c++) x = glyph_pair_at(table, x, y, dy, (unsigned char)*c, colour);
}

void draw_shadowed_text(int x, int y, const char* text, uint32_t colour, int colour_dy)
{
    draw_shadowed_pair(x, y, colour_dy, text, colour);
}

void draw_label(int x, int y, const char* text, uint32_t colour)
{
    int n = (int)strlen(text);
    draw_shadowed_pair(x - 5 * n, y - 32, -1, text, colour);
}

void draw_scoreboard()
{
    int blue = std::clamp(g_world.match.blue_goals, 0, MaxShownScore);
    int red = std::clamp(g_world.match.red_goals, 0, MaxShownScore);
    int x0 = g_fb.width / 2 + ScoreLeftOffset;
    const int score_cells[5] = {blue / 10, blue % 10, SeparatorCell, red / 10, red % 10};
    const uint32_t score_inks[5] = {BlueScoreInk, BlueScoreInk, SeparatorInk, RedScoreInk, RedScoreInk};
    for (int k = 0; k < 5; k++) draw_digit_cell(x0 + DigitCell * k, score_cells[k], score_inks[k]);

    // A clock run past zero shows 00:00.
    int clock = std::max(g_world.match.clock_ms, 0);
    int c0 = g_fb.width / 2 + ClockLeftOffset;
    const int clock_cells[5] = {(clock / 600000) % 10, (clock / 60000) % 10, SeparatorCell, (clock / 10000) % 6,
                                (clock / 1000) % 10};
    for (int k = 0; k < 5; k++) draw_digit_cell(c0 + DigitCell * k, clock_cells[k], ClockInk);
}

void draw_period_text()
{
    char text[32];
    text_format(text, sizeof text, "period: %d", g_world.match.period);
    draw_shadowed_text(g_fb.width - 80, 3, text, PeriodColour, -1);
}

void draw_fps_text()
{
    char text[32];
    text_format(text, sizeof text, "%d fps", g_world.match.fps);
    draw_shadowed_text(4, 3, text, FpsColour, -1);
}

#if defined(__x86_64__) || defined(__i386__)
// Eight pixels of a minimap row at a time, as the loops below; gives how far it got.
static __attribute__((target("avx2"))) int minimap_row_avx2(uint32_t* row, const uint8_t* cells, int count)
{
    const __m256i half = _mm256_set1_epi32(0x7F7F7F), quarter = _mm256_set1_epi32(0x3F3F3F);
    const __m256i zero = _mm256_setzero_si256();
    int c = 0;
    for (; c + 8 <= count; c += 8) {
        long long eight;
        memcpy(&eight, cells + c, sizeof eight);
        const __m256i water = _mm256_cmpeq_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight)), zero);
        const __m256i p = _mm256_loadu_si256((const __m256i*)(row + c));
        const __m256i kept = _mm256_andnot_si256(water, _mm256_and_si256(_mm256_srli_epi32(p, 2), quarter));
        _mm256_storeu_si256((__m256i*)(row + c), _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(p, 1), half), kept));
    }
    return c;
}
#endif

void draw_minimap()
{
    int top = g_fb.height - MinimapBottomOffset;
    int r0 = std::max(0, -top);
    int r1 = std::min(MinimapRows, g_fb.height - top);
    int c1 = std::min(MinimapCols, g_fb.width - MinimapLeft);
    for (int r = r0; r < r1; r++) {
        uint32_t* row = g_fb.pixels + (top + r) * g_fb.width + MinimapLeft;
        const uint8_t* cells = MinimapMask + r * MinimapCols;
        // Ice cells keep a quarter more: the cell byte, 0 or not, becomes an all-or-nothing word.
        int c = 0;
#if defined(__x86_64__) || defined(__i386__)
        if (raster_path() == RasterPath::Avx2) c = minimap_row_avx2(row, cells, c1);
        // Four pixels at a time, the same integer steps.
        const __m128i half = _mm_set1_epi32(0x7F7F7F), quarter = _mm_set1_epi32(0x3F3F3F), zero = _mm_setzero_si128();
        for (; c + 4 <= c1; c += 4) {
            int four;
            memcpy(&four, cells + c, sizeof four);
            const __m128i bytes = _mm_cvtsi32_si128(four);
            const __m128i words = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
            const __m128i water = _mm_cmpeq_epi32(words, zero);
            const __m128i p = _mm_loadu_si128((const __m128i*)(row + c));
            const __m128i kept = _mm_andnot_si128(water, _mm_and_si128(_mm_srli_epi32(p, 2), quarter));
            _mm_storeu_si128((__m128i*)(row + c), _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(p, 1), half), kept));
        }
#endif
        for (; c < c1; c++) {
            uint32_t p = row[c];
            uint32_t quarter = ((p >> 2) & 0x3F3F3F) & (0u - (uint32_t)(cells[c] != 0));
            row[c] = ((p >> 1) & 0x7F7F7F) + quarter;
        }
    }
    int count = std::clamp(g_world.match.player_count, 0, MaxPlayers);
    for (int i = 0; i < count; i++) {
        const Player& p = g_world.players[i];
        map_dot(p.x, p.y, MinimapDotColours[team(p.position_code)], i == g_world.match.local_player);
    }
    map_dot(g_world.pucks[0].x, g_world.pucks[0].y, PuckDotColour, false);
}

void draw_message_list()
{
    // The core's newest line ends two rows below the frame, its descenders cut; outside the classic picture the
    // list sits that much higher.
    const int lift = g_world.config.classic ? 0 : MessageListLift;
    char line[MessageTextSize];
    for (int k = 0; k < MessageSlots; k++) {
        int slot = (g_world.messages.next + k) & (MessageSlots - 1);
        if (g_world.messages.life_ms[slot] == 0) continue;
        // Texts may come from the network; never read past the slot.
        text_copy_n(line, sizeof line, g_world.messages.text[slot], MessageTextSize);
        int y = g_fb.height - MessageTopOffset - lift + MessageLineHeight * k;
        draw_shadowed_text(MessageLeft, y, line, MessageColour, 1);
    }
}
