// Frame composition: mirror flip, banner, network rings, invisibility, decals, cursor and the click.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "match/powerups.h"
#include "render/frame_fixture.h"
#include "render/hud.h"
#include "render/lobby.h"
#include "render/sprites.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Paints frames without a real window and checks pixels, texts and world records. The frame tests
// begin with start or start_match, write straight into g_world, call on_paint once per frame and
// then read the picture; on_destroy comes before a second start in the same test. Within a frame
// the upside-down view follows the flags left by the frame before, while the network lines follow
// those the frame's own tick raised. The ring test calls network_ring on a bare world, and the
// last test runs only the two drawing halves. Tests that repaint the global images put them back.
class Scene : public FrameTest {};

// The local player's code gives its side: even is BLUE, odd is RED, and -1 (no position) counts as
// RED. Flag 1 is RED's mirror and flag 2 is BLUE's, so code 0 turns on 1, codes 1 and -1 turn on
// 2, and with 3 both sides turn.
struct MirrorCase {
    int code;
    int mirror_flags;
    bool flipped;
};

TEST_F(Scene, OnlyTheOtherTeamsMirrorTurnsTheViewUpsideDown)
{
    const MirrorCase cases[] = {
        {0, 1, true},   {0, 2, false}, {1, 2, true}, {1, 1, false}, {-1, 2, true},
        {-1, 1, false}, {6, 3, true},  {7, 3, true}, {4, 0, false},
    };
    for (const MirrorCase& c : cases) {
        start(1);
        g_world.players[0].position_code = c.code;
        g_world.match.mirror_flags = c.mirror_flags;
        ASSERT_TRUE(on_paint());
        EXPECT_EQ(headless_surface_flipped(), c.flipped) << "code " << c.code << " flags " << c.mirror_flags;
        EXPECT_EQ(g_world.view.flipped, c.flipped);
        // The renderer draws as usual; the window shows its rows in reverse.
        int y = H / 2 - 206;
        EXPECT_TRUE(drawn(W / 2 - 101, y, "Players connected: 1 / 1", 0xE0C000));
        EXPECT_EQ(shown(W / 2 - 101, y, "Players connected: 1 / 1", 0xE0C000), !c.flipped);
        if (c.flipped) {
            // Row 10 from the top of the frame must come out as row H - 11 of the window, in the
            // same column 5: the rows are reversed, left and right are not.
            EXPECT_EQ(headless_shown()[(size_t)(H - 1 - 10) * W + 5], at(5, 10));
        }
        on_destroy();
    }
}

// The view lags the flags by one frame in both directions. Flags set to 1 by hand still turn the
// first frame although its tick clears them to 0; later the tick raises them to 1 from mirror_ms,
// and only the following frame is turned.
TEST_F(Scene, MirrorFlagsAreReadBeforeTheFramesModeStep)
{
    start_match(0);           // BLUE
    g_world.match.mirror_flags = 1; // as if a RED mirror ran; this frame's tick recomputes the flags from the timers
    ASSERT_TRUE(on_paint());
    EXPECT_TRUE(headless_surface_flipped());
    EXPECT_EQ(g_world.match.mirror_flags, 0);
    ASSERT_TRUE(on_paint());
    EXPECT_FALSE(headless_surface_flipped()) << "flips back one frame after the flags fall";

    g_world.match.player_count = 2; // a RED team-mate's mirror, raised by the tick of this frame
    g_world.players[1].position_code = 1;
    g_world.players[1].mirror_ms = 5000;
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_world.match.mirror_flags, 1);
    EXPECT_FALSE(headless_surface_flipped());
    ASSERT_TRUE(on_paint());
    EXPECT_TRUE(headless_surface_flipped());
}

struct BannerCase {
    int period;
    int phase_timer;
    bool shown;
};

// The cut lies between 9001, still shown, and 9000, already hidden, on a break timer that starts
// at 10000. Period 3 ends the match and gets the longer restart text under the same limit.
TEST_F(Scene, EndOfPeriodBannerShowsOnTheHostForTheFirstSecondOfTheBreak)
{
    const BannerCase cases[] = {
        {1, 10000, true}, {2, 9001, true}, {1, 9000, false}, {1, 8997, false}, {3, 9500, true}, {3, 0, false},
    };
    start_match(0);
    for (const BannerCase& c : cases) {
        g_world.match.period = c.period;
        g_world.match.phase_timer = c.phase_timer;
        ASSERT_TRUE(on_paint());
        bool last = c.period == 3;
        EXPECT_EQ(drawn(W / 2 - (last ? 131 : 101), 50,
                        last ? "Match over. Press SPACE to restart" : "Press SPACE to continue", 0xD05020),
                  c.shown)
            << "period " << c.period << " timer " << c.phase_timer;
        // The shadow is the same text one pixel further right and down, so its x is 130 or 100
        // left of the middle where the coloured text has 131 or 101.
        EXPECT_EQ(drawn(W / 2 - (last ? 130 : 100), 51,
                        last ? "Match over. Press SPACE to restart" : "Press SPACE to continue", ShadowColour),
                  c.shown);
    }
}

TEST_F(Scene, ClientNeverDrawsTheBanner)
{
    start(0);
    g_world.match.period = 1;
    g_world.match.phase_timer = 10000;
    ASSERT_TRUE(on_paint());
    EXPECT_FALSE(drawn(W / 2 - 101, 50, "Press SPACE to continue", 0xD05020));
}

struct RingCase {
    std::vector<int> codes; // position codes of slots 0 ...
    int side;
    std::vector<std::pair<int, int>> segments;
};

// Each player of the side is linked to the one before it in slot order, and the first to the last,
// which closes the ring. BLUE in slots 0, 2 and 4 gives 0-4, then 2-0, then 4-2. In the fourth
// case slots 0 and 3 have no position and join slot 2 as RED, giving 0-3, 2-0 and 3-2.
TEST_F(Scene, NetworkRingClosesThroughTheSidesPlayersInSlotOrder)
{
    const RingCase cases[] = {
        {{0, 1, 2, 3, 4}, TeamBlue, {{0, 4}, {2, 0}, {4, 2}}},
        {{0, 1, 2, 3, 4}, TeamRed, {{1, 3}, {3, 1}}},        // two players: the same segment twice
        {{0, 1, 2}, TeamRed, {}},                            // a lone player: none
        {{-1, 2, 5, -1}, TeamRed, {{0, 3}, {2, 0}, {3, 2}}}, // no position counts as RED
        {{0, 2, 4, 6, 8, 10, 12, 14}, TeamBlue, {{0, 7}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}},
    };
    for (const RingCase& c : cases) {
        // Clears the codes of the case before, which may have filled more slots than this one
        // sets.
        world_reset();
        g_world.match.player_count = (int)c.codes.size();
        for (size_t i = 0; i < c.codes.size(); i++) g_world.players[i].position_code = c.codes[i];
        int segments[MaxRingSegments][2];
        int n = network_ring(c.side, segments);
        std::vector<std::pair<int, int>> got;
        for (int s = 0; s < n; s++) got.emplace_back(segments[s][0], segments[s][1]);
        EXPECT_EQ(got, c.segments);
    }
    world_reset();
}

// Players 0-2 BLUE and 3 RED, spread over the view.
void place_netted_team()
{
    g_world.match.player_count = 4;
    const double xs[4] = {300, 500, 700, 500};
    const double ys[4] = {280, 180, 380, 500};
    for (int i = 0; i < 4; i++) {
        // Slots 0, 1 and 2 get the even codes 0, 2 and 4; slot 3 gets the odd code 1, which makes
        // it the one opponent whose network can catch them.
        g_world.players[i].position_code = i == 3 ? 1 : 2 * i;
        g_world.players[i].x = xs[i];
        g_world.players[i].y = ys[i];
    }
}

TEST_F(Scene, NetworkLinesAreDrawnOnlyWhileTheOtherTeamsNetworkRuns)
{
    start_match(0);
    place_netted_team();
    ASSERT_TRUE(on_paint());
    // World positions become view positions by subtracting the camera. Slots 1 and 2 stand at
    // (500, 180) and (700, 380), so their line passes (600, 280). The camera is read after the
    // first frame, and the point is reused for the second, so the camera must not move between
    // them.
    int mx = 600 - g_camera_x, my = 280 - g_camera_y; // halfway between slots 1 and 2
    EXPECT_EQ(at(mx, my), RinkColour);
    g_world.players[3].network_ms = 5000;
    ASSERT_TRUE(on_paint()); // this frame's tick raises the flag, the drawing after it uses it
    EXPECT_EQ(g_world.match.network_flags, 1);
    EXPECT_EQ(at(mx, my), 0x000000u);
    EXPECT_EQ(at(400 - g_camera_x, 230 - g_camera_y), 0x000000u);  // between slots 0 and 1
    EXPECT_EQ(at(500 - g_camera_x, 440 - g_camera_y), RinkColour); // RED is not netted
}

TEST_F(Scene, AnInvisiblePlayerIsDrawnOnlyOnItsOwnMachineAndNeverLabelled)
{
    // The image arrays are global, so their contents are kept here and copied back at the end for
    // the tests that run later. Solid white makes a drawn sprite or weapon easy to tell from the
    // rink at a single pixel.
    std::vector<uint32_t> saved_frames(std::begin(PlayerFrames), std::end(PlayerFrames));
    std::vector<uint32_t> saved_items(std::begin(ItemImages), std::end(ItemImages));
    std::fill(std::begin(PlayerFrames), std::end(PlayerFrames), 0xFFFFFFu); // white skaters, opaque masks
    std::fill(std::begin(ItemImages), std::end(ItemImages), 0xFFFFFFu);
    start_match(0);
    g_world.match.player_count = 2;
    for (int i = 0; i < 2; i++) {
        g_world.players[i].position_code = 2 * i;
        g_world.players[i].x = 400 + 200 * i;
        g_world.players[i].y = 300;
        g_world.players[i].heading = 0;
        g_world.players[i].invisibility_ms = 3000;
        g_world.players[i].axe_ms = 3000;
        text_copy(g_world.players[i].nick, i == 0 ? "Me" : "Other");
    }
    ASSERT_TRUE(on_paint());
    int sx = 400 - g_camera_x, ox = 600 - g_camera_x, y = 300 - g_camera_y;
    EXPECT_EQ(at(sx, y), 0xFFFFFFu) << "own sprite";
    EXPECT_EQ(at(sx + 12, y - 60), 0xFFFFFFu) << "own weapon";
    EXPECT_EQ(at(ox, y), RinkColour) << "another's sprite";
    EXPECT_EQ(at(ox + 12, y - 60), RinkColour) << "another's weapon";
    // A label starts 5 pixels left of the player for each character and one more for the coloured
    // text: 2 characters give 11, 5 give 26.
    EXPECT_FALSE(drawn(sx - 10 - 1, y - 33, "Me", LabelColours[0]));
    EXPECT_FALSE(drawn(ox - 25 - 1, y - 33, "Other", LabelColours[0]));
    // The counter-check: with the timer at 0 the same text appears at the same place, so its
    // absence before came from invisibility and not from a wrong position.
    g_world.players[1].invisibility_ms = 0;
    ASSERT_TRUE(on_paint());
    EXPECT_TRUE(drawn(ox - 25 - 1, y - 33, "Other", LabelColours[0]));
    std::copy(saved_frames.begin(), saved_frames.end(), PlayerFrames);
    std::copy(saved_items.begin(), saved_items.end(), ItemImages);
}

TEST_F(Scene, APendingDecalIsStampedBeforeTheRinkIsCopied)
{
    std::vector<uint32_t> saved_blood(std::begin(BloodImage), std::end(BloodImage));
    std::vector<uint32_t> saved_mask(std::begin(BloodMask), std::end(BloodMask));
    std::fill(std::begin(BloodImage), std::end(BloodImage), 0xFF0000u);
    std::fill(std::begin(BloodMask), std::end(BloodMask), 0xFFFFFFu);
    start(1);
    // The camera has to be current before the decal is placed relative to it; otherwise the decal
    // would not land on view pixel (200, 200).
    camera_update();
    g_world.match.blood_x = g_camera_x + 200;
    g_world.match.blood_y = g_camera_y + 200;
    g_world.match.blood_angle = 0.3;
    g_world.match.blood_pending = 1;
    ASSERT_TRUE(on_paint());
    // Half rink and half blood, per channel. The mask removes the bit that each shift pushes into
    // the channel below: 0xFF0000 >> 1 is 0x7F8000, and masked it is 0x7F0000.
    uint32_t blended = ((RinkColour >> 1) & 0x7F7F7F) + ((0xFF0000 >> 1) & 0x7F7F7F);
    EXPECT_EQ(g_field_canvas[(size_t)g_world.match.blood_y * FieldWidth + g_world.match.blood_x], blended);
    EXPECT_EQ(at(200, 200), blended) << "shows in the same frame";
    EXPECT_EQ(g_world.match.blood_pending, 0);
    ASSERT_TRUE(on_paint());
    // A second stamp would halve the rink's share again and change the pixel, so an unchanged
    // colour shows that the cleared pending flag was respected.
    EXPECT_EQ(at(200, 200), blended) << "stamped once";
    std::copy(saved_blood.begin(), saved_blood.end(), BloodImage);
    std::copy(saved_mask.begin(), saved_mask.end(), BloodMask);
}

TEST_F(Scene, CursorShowsInTheLobbyAndHidesInTheMatch)
{
    start(1);
    ASSERT_TRUE(on_paint());
    EXPECT_TRUE(headless_cursor_visible());
    EXPECT_FALSE(drawn(W - 81, 2, "period: 1", 0x2050C0));
    on_destroy();
    start_match(0);
    ASSERT_TRUE(on_paint());
    EXPECT_FALSE(headless_cursor_visible());
    EXPECT_TRUE(drawn(W - 81, 2, "period: 1", 0x2050C0));
}

TEST_F(Scene, AClickDuringTheMatchIsDroppedAtTheEndOfTheFrame)
{
    start_match(0);
    on_click(10, H / 2 + 25); // over where RED's first lobby row was
    ASSERT_TRUE(on_paint());
    EXPECT_EQ(g_input.click_pending, 0);
    // The code is still the one the match started with, so the click chose no position in passing.
    EXPECT_EQ(g_world.players[0].position_code, 0);
}

TEST_F(Scene, EveryFrameAdvancesTheRandomGeneratorOnce)
{
    start(1);
    uint32_t state = g_world.rand_state;
    ASSERT_TRUE(on_paint());
    // Exactly one step of the generator, wrapping at 32 bits. A frame that drew no value or two
    // would leave another state, and machines or tests that count on the sequence would drift.
    EXPECT_EQ(g_world.rand_state, state * 214013u + 2531011u);
}

} // namespace

namespace {

// Every record a frame's steps may change, as bytes, to see whether the drawing changed any of them.
std::vector<uint8_t> record_bytes()
{
    // The raw bytes of the same objects are compared before and after, so even a change in a field
    // no test names is noticed. A record added to the world is covered only once it is added here
    // too.
    std::vector<uint8_t> b;
    auto add = [&](const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
    };
    add(&g_world.match, sizeof g_world.match);
    add(g_world.players, sizeof g_world.players);
    add(g_world.pucks, sizeof g_world.pucks);
    add(&g_world.messages, sizeof g_world.messages);
    add(&g_input, sizeof g_input);
    add(&g_world.link, sizeof g_world.link);
    add(&g_world.mode, sizeof g_world.mode);
    add(&g_world.rand_state, sizeof g_world.rand_state);
    add(&g_world.frame_sound, sizeof g_world.frame_sound);
    add(&g_world.view.flipped, sizeof g_world.view.flipped);
    return b;
}

// The drawing halves only read: no random value, no aging, no decal, no click taken, and drawn twice they give
// the same picture. A pending decal, a mirror about to turn and a pending click are all left to the other steps.
TEST_F(Scene, DrawingReadsTheRecordsAndWritesOnlyPixels)
{
    for (bool match : {true, false}) {
        if (match) {
            start_match(0);
        } else {
            start(2);
        }
        message_add("Someone scores!!!");
        g_world.match.blood_pending = 1;
        g_world.match.blood_x = 500;
        g_world.match.blood_y = 500;
        g_world.match.mirror_flags = FlagRedRuns; // the BLUE local player's view is due to turn
        // A frame time above zero, so that drawing code which aged a timer by it would change the
        // bytes compared below.
        g_world.match.frame_ms = 16;
        on_click(0, H / 2 + lobby_row_offset(0, 0) + 5);
        std::vector<uint8_t> before = record_bytes();
        std::vector<uint32_t> canvas(std::begin(g_field_canvas), std::end(g_field_canvas));
        draw_frame_to_click();
        draw_frame_from_click();
        // Copied out because the second drawing goes into the same framebuffer.
        std::vector<uint32_t> first(g_fb.pixels, g_fb.pixels + W * H);
        EXPECT_TRUE(record_bytes() == before) << (match ? "match" : "lobby");
        EXPECT_TRUE(std::equal(canvas.begin(), canvas.end(), g_field_canvas)) << "the decal waits for the preparation";
        EXPECT_EQ(g_world.players[0].position_code, match ? 0 : -1) << "the click waits for the driver";
        // The second pass draws on top of the first picture, so anything that blends with old
        // pixels or builds up from pass to pass would show as a difference.
        draw_frame_to_click();
        draw_frame_from_click();
        EXPECT_TRUE(std::equal(first.begin(), first.end(), g_fb.pixels)) << (match ? "match" : "lobby");
        on_destroy();
    }
}

} // namespace
