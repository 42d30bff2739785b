// The hint overlay: which hints a world state gives, where they go at every window size, and that the classic
// setting leaves the core's frame exactly as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "match/facts.h"
#include "match/match.h"
#include "render/bitmaps.h"
#include "render/frame_fixture.h"
#include "render/framebuffer.h"
#include "render/hud.h"
#include "render/overlay.h"
#include "render/scene.h"
#include "world/config.h"
#include "world/lobby_status.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// With clients in its lobby the host is told how to remove one.
const char* const KickHint = "K + click a row: remove its player - K: the newest without one";

// The real fonts from the run folder (text widths decide the placement), a window of a given resolution and a
// two-player match or lobby; everything the overlay reads is set by hand.
class OverlayTest : public testing::Test {
  protected:
    // The fonts and the frame are globals shared with the other tests, so they are copied before
    // anything overwrites them and TearDown puts them back. The text widths, and with them the
    // expected placements, depend on the bitmaps loaded here.
    void SetUp() override
    {
        saved_text_.assign(std::begin(TextFont), std::end(TextFont));
        saved_big_.assign(std::begin(BigFont), std::end(BigFont));
        saved_fb_ = g_fb;
        load_bitmap("bitmaps/font12.bmp", TextFont, (size_t)TextFontWidth * TextFontHeight);
        load_bitmap(BigFontPath, BigFont, (size_t)BigFontWidth * BigFontHeight);
        world_reset();
        config_defaults();
        // The link record is replaced by hand as well as calling world_reset, so a lobby or
        // in-game state left by an earlier test cannot choose the hints of this one.
        g_world.link = LinkStatus{};
        g_world.view.flipped = false;
        resize(1);
    }
    void TearDown() override
    {
        std::copy(saved_text_.begin(), saved_text_.end(), TextFont);
        std::copy(saved_big_.begin(), saved_big_.end(), BigFont);
        // g_fb points into pixels_, which dies with the fixture. Restoring it here keeps later
        // code from drawing into freed memory.
        g_fb = saved_fb_;
        g_world.view.flipped = false;
        world_reset();
    }
    // Takes an index into Resolutions, 0 to 2 in these tests. The assignment may move the pixel
    // storage, so g_fb has to be set after it; the new frame starts out black.
    void resize(int r)
    {
        pixels_.assign((size_t)Resolutions[r].width * Resolutions[r].height, 0);
        g_fb = {pixels_.data(), Resolutions[r].width, Resolutions[r].height};
    }

    std::vector<uint32_t> saved_text_, saved_big_, pixels_;
    Framebuffer saved_fb_{};
};

// Codes hold the team in the low bit and the role in the rest: 0 is BLUE role 0, 1 is RED role 0,
// and 7 is RED role 3.
void seat(int slot, int code, const char* nick)
{
    g_world.players[slot].position_code = code;
    text_copy(g_world.players[slot].nick, nick);
}

// A running two-player match on this machine, host or client, the local player BLUE in slot `local`.
void match(bool host, int local = 0)
{
    // The other player goes into slot 1 - local, so `local` has to be 0 or 1. Host and client set
    // opposite in-game flags, and the hints differ by that role.
    g_world.mode.is_host = host ? 1 : 0;
    g_world.link.host_in_game = host ? 1 : 0;
    g_world.link.client_in_game = host ? 0 : 1;
    g_world.match.player_count = 2;
    g_world.match.period = 1;
    // Ten minutes, so the period is plainly not over. The client's break case sets this to 0 to
    // get its waiting line.
    g_world.match.clock_ms = 600000;
    g_world.match.local_player = local;
    seat(local, 0, "Ada");
    seat(1 - local, 1, "Rex");
    faceoff_place();
    // The camera is worked out after the face-off has placed the players, since px_on_screen and
    // py_on_screen subtract it from the player's position.
    camera_update();
}

// The timer alone picks the phase. In the cases below 3400 gives no hint, 3000 counts "3", 1500
// counts "2", 7000 shows the goal banner, 5999 nothing again, and 8997 the break prompt. The timer
// is set before facts_update so that the facts belong to that phase.
void host_phase(int32_t phase)
{
    match(true);
    g_world.match.phase_timer = phase;
    facts_update();
}

// Nobody is given a position here; the cases do that. A client gets no host_max_players either, so
// it counts as not having found its host until a case sets one.
void lobby(bool host, int joined)
{
    g_world.mode.is_host = host ? 1 : 0;
    g_world.match.player_count = 2;
    g_world.config.max_players = host ? 2 : 0;
    g_world.link.joined_count = host ? joined : 0;
    text_copy(g_world.players[0].nick, "Hana");
    text_copy(g_world.players[1].nick, "Carl");
}

// Flattens the plan into strings so that a case can compare content and order in one step. A frame
// has no words of its own and gets a fixed marker, and a label gets a prefix, so neither can pass
// for a plain text hint.
std::vector<std::string> planned_texts()
{
    OverlayPlan plan;
    overlay_plan(&plan);
    std::vector<std::string> texts;
    for (int i = 0; i < plan.count; i++) {
        const Hint& h = plan.hints[i];
        if (h.kind == HintKind::Text) texts.push_back(h.text);
        if (h.kind == HintKind::Frame) texts.push_back("[own row]");
        if (h.kind == HintKind::Label) texts.push_back(std::string("[dimmed] ") + h.text);
    }
    return texts;
}

// Reads slot 0, so it suits the host matches, where that slot is the local player. The position is
// cut to a whole pixel before the camera is taken off: x 200.9 with the camera at 150 gives 50.
int px_on_screen()
{
    return (int)g_world.players[0].x - g_camera_x;
}
int py_on_screen()
{
    return (int)g_world.players[0].y - g_camera_y;
}
// A box of the frame where the window shows it, upside down while mirrored.
ScreenBox shown_box(ScreenBox b)
{
    // The box's bottom edge becomes its top edge, hence the height is subtracted too: in a frame
    // 480 high, a box at y 10 with height 100 moves to y 370. The x position stays as it is.
    if (g_world.view.flipped) b.y = g_fb.height - b.y - b.h;
    return b;
}

// Where draw_label inks the local player's nick, found by drawing it into a blank frame.
ScreenBox label_ink(int x, int y)
{
    // Only the pixel pointer is swapped, so the label is drawn against the real window's width and
    // height and is cut at the same edges. The result is in unmirrored coordinates; the caller
    // passes it through shown_box.
    std::vector<uint32_t> scratch((size_t)g_fb.width * g_fb.height, 0);
    Framebuffer saved = g_fb;
    g_fb.pixels = scratch.data();
    draw_label(x, y, nick_text(g_world.players[0]).text, 0xFFFFFF);
    g_fb = saved;
    int x0 = g_fb.width, y0 = g_fb.height, x1 = -1, y1 = -1;
    // A label of 15 characters reaches well under 150 pixels from its centre, and lies above the point.
    for (int j = std::max(0, y - 40); j < std::min(g_fb.height, y); j++)
        for (int i = std::max(0, x - 150); i < std::min(g_fb.width, x + 150); i++)
            if (scratch[(size_t)j * g_fb.width + i]) {
                x0 = std::min(x0, i), x1 = std::max(x1, i), y0 = std::min(y0, j), y1 = std::max(y1, j);
            }
    // x1 is still -1 when no pixel was inked, as when the label lies wholly outside the frame. An
    // empty box stands for that.
    if (x1 < 0) return ScreenBox{0, 0, 0, 0};
    // The corners found are inclusive, so ink from x 10 to x 19 is 10 pixels wide.
    return ScreenBox{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

struct HintCase {
    const char* name;
    // Runs on a freshly reset world and has to set up everything its hints depend on.
    std::function<void()> arrange;
    std::vector<std::string> texts; // exactly these, in order
};

TEST_F(OverlayTest, EachWorldStateGivesItsHints)
{
    const HintCase cases[] = {
        {"match start, before the spoken three", [] { host_phase(3400); }, {}},
        {"countdown at two", [] { host_phase(1500); }, {"2"}},
        {"countdown's first millisecond of three", [] { host_phase(3000); }, {"3"}},
        {"the drop",
         [] {
             // The timer passes from 1 to 0 between two calls of facts_update, and that change is
             // what brings "GO!". Cases that begin with host_phase(0) see no change and expect no
             // such hint.
             host_phase(1);
             g_world.match.phase_timer = 0;
             facts_update();
         },
         {"GO!"}},
        {"goal with its scorer",
         [] {
             // The goal is staged as a change: facts are taken at 8000 with no score, then again
             // at 7000 with the goal counted and slot 0, Ada, as the last holder. That gives the
             // banner its scorer line, which the next case lacks.
             host_phase(8000);
             g_world.pucks[0].last_holder = 0;
             g_world.pucks[0].last_toucher = 0;
             g_world.match.blue_goals = 1;
             g_world.match.phase_timer = 7000;
             facts_update();
         },
         {"GOAL!", "Ada scores", "BLUE 1 - 0 RED"}},
        {"goal nobody took the puck for",
         [] {
             // The score changes after the last facts_update of this case, yet the banner is
             // expected to show it.
             host_phase(7000);
             g_world.match.red_goals = 3;
         },
         {"GOAL!", "BLUE 0 - 3 RED"}},
        {"goal banner over, the countdown not yet", [] { host_phase(5999); }, {}},
        {"host's break", [] { host_phase(8997); }, {"Press SPACE to start period 2"}},
        {"host's break in its first second",
         [] {
             // The prompt names the period after the current one, so period 2 asks for period 3.
             // At LastPeriod there is no next one and the text offers a new match.
             host_phase(9500);
             g_world.match.period = 2;
         },
         {"Press SPACE to start period 3"}},
        {"host's break after the last period",
         [] {
             host_phase(8998);
             g_world.match.period = LastPeriod;
         },
         {"Match over - press SPACE for a new match"}},
        {"client's break",
         [] {
             match(false, 1);
             g_world.match.clock_ms = 0;
             facts_update();
         },
         {"Waiting for the host..."}},
        {"host's own timers with seconds left",
         [] {
             // Seconds are rounded up, so a running timer does not read 0: 12001 ms shows 13 s,
             // 1000 ms shows 1 s, and the single millisecond of the next case shows 1 s too.
             host_phase(0);
             g_world.players[0].baseball_ms = 12001;
             g_world.players[0].mirror_ms = 1000;
             facts_update();
         },
         {"Bat 13 s", "Mirror 1 s"}},
        {"both gravities",
         [] {
             host_phase(0);
             g_world.match.gravity_left_ms = 20000;
             g_world.match.gravity_right_ms = 1;
             facts_update();
         },
         {"Gravity <<< 20 s", "Gravity >>> 1 s"}},
        {"the other team's mirror and network",
         [] {
             // The flag tells which team runs the power-up. The local player is BLUE, so
             // FlagRedRuns means his own side suffers it, while FlagBlueRuns in the later cases
             // gives the "your team" wording.
             host_phase(0);
             g_world.match.mirror_flags = FlagRedRuns;
             g_world.match.network_flags = FlagRedRuns;
             facts_update();
         },
         {"MIRROR: you see upside down", "NETWORK: your team is tied"}},
        {"client: own axe counted, a teammate's mirror, no gravity",
         [] {
             // Slot 1 is the local player here. The axe line is not the field rounded up, as it
             // would be on the host: 100 ms would read 1 s, but 15 s is expected.
             match(false, 1);
             g_world.players[1].axe_ms = 100;
             g_world.match.mirror_flags = FlagBlueRuns;
             g_world.match.gravity_left_ms = 5000; // a client never has it; not shown if it did
             facts_update();
         },
         {"Axe 15 s", "Mirror (your team): they see upside down"}},
        {"a teammate's network",
         [] {
             host_phase(0);
             g_world.match.network_flags = FlagBlueRuns;
             facts_update();
         },
         {"Network (your team): they are tied"}},
        {"a timer carried over a restart, at the new match's countdown",
         [] {
             // The extra line needs three things together: period 1, a countdown and a running
             // timer. The next two cases each change one of them, the period to 2 or the phase to
             // 0, and the line goes away.
             host_phase(1500);
             g_world.match.period = 1;
             g_world.match.gravity_left_ms = 13000;
             facts_update();
         },
         {"Gravity <<< 13 s", "(runs on from the last match)", "2"}},
        {"a timer at a later period's countdown runs on in the same match",
         [] {
             host_phase(1500);
             g_world.match.period = 2;
             g_world.match.gravity_left_ms = 13000;
             facts_update();
         },
         {"Gravity <<< 13 s", "2"}},
        {"a carried timer once the puck is down",
         [] {
             host_phase(0);
             g_world.match.period = 1;
             g_world.match.gravity_left_ms = 13000;
             facts_update();
         },
         {"Gravity <<< 13 s"}},
        {"a left player's label is dimmed",
         [] {
             host_phase(0);
             text_copy(g_world.players[1].nick, InactivePlayerName);
         },
         {"[dimmed] Inactive player"}},
        {"host's lobby, nobody placed, one yet to join",
         [] {
             // One of two places is filled, which gives "1 more player". Carl has a nick in slot 1
             // but has not joined, so the line of unplaced players names Hana alone.
             lobby(true, 1);
             g_world.config.bots = BotOff;
         },
         {"Click a position to take it", "Still without a position: Hana",
          "Waiting for 1 more player to join - or press B for computer players", "Esc: back (controller: Back)"}},
        {"host that cannot open its port: only the way back",
         [] {
             lobby(true, 1);
             g_world.config.bots = BotOff;
             // Setting a failure note also writes it to standard error, so the output is captured
             // and dropped to keep the test log quiet.
             testing::internal::CaptureStderr();
             lobby_status_set(LobbyNote::HostPortInUse, "27960");
             testing::internal::GetCapturedStderr();
         },
         {"Esc: back (controller: Back)"}},
        {"host's lobby with computer players for the free places",
         [] {
             // With computer players on, the free place will be filled, so the line about waiting
             // for another player is not expected.
             lobby(true, 1);
             g_world.config.bots = BotNormal;
         },
         {"Click a position to take it", "Still without a position: Hana", "Esc: back (controller: Back)"}},
        {"host's lobby, own row taken",
         [] {
             // Both players have joined, so the hint for removing one appears. The host has his
             // row, so he is no longer told to click one, and Carl is the one left without a
             // position.
             lobby(true, 2);
             g_world.players[0].position_code = 4;
         },
         {"[own row]", "< you", "Still without a position: Carl", KickHint, "Esc: back (controller: Back)"}},
        {"host's lobby, everyone placed",
         [] {
             lobby(true, 2);
             g_world.players[0].position_code = 4;
             g_world.players[1].position_code = 7;
             // No lobby step runs in this test, so the ready state is set by hand; the placed
             // players alone would not set it.
             g_world.link.lobby_state = LobbyReady;
         },
         {"[own row]", "< you", "Press S to start", KickHint, "Esc: back (controller: Back)"}},
        {"client that found no host", [] { lobby(false, 0); }, {"Esc: back (controller: Back)"}},
        {"client before its slot is known",
         [] {
             lobby(false, 0);
             g_world.match.host_max_players = 2;
             // local_player is left unset, so the overlay must not take slot 0 for the client's
             // own: no row is framed although this one is held.
             g_world.players[0].position_code = 0; // the host's row, not ours
         },
         {"Click a position to take it", "Esc: back (controller: Back)"}},
        {"client, every position taken",
         [] {
             lobby(false, 0);
             g_world.match.host_max_players = 2;
             g_world.match.local_player = 1;
             g_world.players[0].position_code = 0;
             g_world.players[1].position_code = 3;
         },
         {"[own row]", "< you", "Every position is taken - the host starts the match", "Esc: back (controller: Back)"}},
    };
    // The fixture's SetUp runs once for the whole table, so the world and the link are reset
    // before each case. The comparison is exact, which means an unexpected extra hint fails as
    // well as a missing one.
    for (const HintCase& c : cases) {
        world_reset();
        g_world.link = LinkStatus{};
        c.arrange();
        EXPECT_EQ(planned_texts(), c.texts) << c.name;
    }
}

// Every hint box inside the window and clear of the scoreboard, the clock and the local player, wherever the
// camera has to leave him, at every window size, upright or mirrored.
TEST_F(OverlayTest, NothingCoversTheScoreboardClockOrLocalPlayer)
{
    // States chosen to fill the window: the tall goal banner under a label of 15 wide letters, the
    // longest break prompt, and the countdown below a full list of power-up lines.
    const std::function<void()> busy_states[] = {
        [] {
            host_phase(7500); // goal banner
            g_world.pucks[0].last_holder = g_world.pucks[0].last_toucher = 0;
            text_copy(g_world.players[0].nick, "WWWWWWWWWWWWWWW");
        },
        [] {
            host_phase(8997); // the longest prompt
            g_world.match.period = LastPeriod;
        },
        [] {
            host_phase(2500); // countdown, with every power-up line there is
            g_world.players[0].baseball_ms = g_world.players[0].axe_ms = g_world.players[0].invisibility_ms = 9000;
            g_world.players[0].mirror_ms = g_world.players[0].network_ms = 9000;
            g_world.match.gravity_left_ms = g_world.match.gravity_right_ms = 9000;
            g_world.match.mirror_flags = g_world.match.network_flags = FlagBlueRuns | FlagRedRuns;
        },
    };
    // Counts the text boxes really compared, so the test cannot pass by having looked at almost
    // nothing.
    int checked = 0;
    for (int r = 0; r < 3; r++) {
        resize(r);
        for (bool flipped : {false, true}) {
            for (const auto& arrange : busy_states) {
                // Walks the player over the rink in a coarse grid. A step that lands on RinkWidth
                // or RinkHeight itself is pulled back by one below, to the last position inside.
                for (int px = 0; px <= RinkWidth; px += 128) {
                    for (int py = 0; py <= RinkHeight; py += 64) {
                        world_reset();
                        arrange();
                        g_world.view.flipped = flipped;
                        g_world.players[0].x = std::min(px, RinkWidth - 1);
                        g_world.players[0].y = std::min(py, RinkHeight - 1);
                        // The arrange step computed the camera for the face-off spot, so it has to
                        // be worked out again once the player has been moved, and before his place
                        // on the screen is read.
                        camera_update();
                        facts_update();
                        ScreenBox keep[MaxKeepClear];
                        overlay_keep_clear(keep);
                        // Measured apart from the overlay's own box: the sprite turned any way, with its
                        // weapon, and the label's rows above it.
                        int sx = px_on_screen(), sy = py_on_screen();
                        // Just the first box is taken from the overlay. The player's and the
                        // label's boxes are built here instead, so a mistake in the overlay's own
                        // measure would show.
                        ScreenBox scoreboard = keep[0];
                        ScreenBox player = shown_box({sx - 50, sy - 50, 100, 100});
                        ScreenBox label = shown_box(label_ink(sx, sy));
                        OverlayPlan plan;
                        overlay_plan(&plan);
                        ASSERT_GT(plan.count, 0);
                        for (int i = 0; i < plan.count; i++) {
                            const Hint& h = plan.hints[i];
                            // Frames and labels mark a lobby row or a player and have to lie where
                            // that is, so the test holds just the free-standing texts clear.
                            if (h.kind != HintKind::Text) continue;
                            const ScreenBox& b = h.box;
                            SCOPED_TRACE(testing::Message() << "resolution " << r << (flipped ? " mirrored" : "")
                                                            << " player at " << px << "," << py << ": " << h.text);
                            EXPECT_FALSE(boxes_overlap(b, scoreboard));
                            EXPECT_FALSE(boxes_overlap(b, player));
                            EXPECT_FALSE(boxes_overlap(b, label));
                            EXPECT_GE(b.x, 0);
                            EXPECT_GE(b.y, 0);
                            // x + w is the first column after the box, so a box that ends exactly
                            // at the window's width still fits.
                            EXPECT_LE(b.x + b.w, g_fb.width);
                            EXPECT_LE(b.y + b.h, g_fb.height);
                            checked++;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST_F(OverlayTest, CountdownSitsInTheUpperPartWhenThePlayerLeavesItFree)
{
    for (int r = 0; r < 3; r++) {
        resize(r);
        world_reset();
        host_phase(2000);
        OverlayPlan plan;
        overlay_plan(&plan);
        ASSERT_EQ(plan.count, 1);
        // The box's bottom edge has to lie above a third of the window's height, which is above
        // row 160 in a window 480 high.
        EXPECT_LT(plan.hints[0].box.y + plan.hints[0].box.h, g_fb.height / 3) << r;
        EXPECT_EQ(plan.hints[0].font, HintFont::Huge);
    }
}

// Built on FrameTest because its test goes through on_paint and needs a started match, which the
// hand-made frame of OverlayTest does not give.
class OverlayFrame : public FrameTest {};

// The frame the driver made, compared with the core's two drawing halves run again over the same records.
// Hint text cut by the frame's edges is the same text drawn whole in a larger frame, cropped; and while the
// mirror is on, its rows come out in reverse order.
TEST_F(OverlayTest, HintTextIsCutPixelExactlyAndUprightUnderTheMirror)
{
    constexpr int Big = 1400, BigH = 400, Pad = 300, W = 640, H = 200;
    const char* text = "Goal! 3:2 - Skater7 (ABCxyz)";
    for (HintFont font : {HintFont::Small, HintFont::Big, HintFont::Huge}) {
        const int tw = hint_text_width(text, font), th = hint_text_height(font);
        // The text hangs half over the left, right, top and bottom edges in turn, then slightly
        // over the top left corner, and last lies wholly inside as the plain case.
        const int places[][2] = {{-tw / 2, 10}, {W - tw / 2, 20}, {30, -th / 2}, {40, H - th / 2}, {-5, -5}, {50, 60}};
        for (const auto& xy : places) {
            for (bool flipped : {false, true}) {
                // The whole line in a frame with room round it.
                std::vector<uint32_t> whole((size_t)Big * BigH, 0x101010);
                // The reference is drawn upright even for the mirrored pass; the mirror is
                // accounted for when the rows are compared.
                g_world.view.flipped = false;
                g_fb = {whole.data(), Big, BigH};
                draw_hint_text(Pad, Pad / 4, text, font, 0xFFEE00);
                std::vector<uint32_t> frame((size_t)W * H, 0x101010);
                g_world.view.flipped = flipped;
                g_fb = {frame.data(), W, H};
                draw_hint_text(xy[0], xy[1], text, font, 0xFFEE00);
                g_world.view.flipped = false;
                for (int y = 0; y < H; y++)
                    for (int x = 0; x < W; x++) {
                        // Maps a frame pixel to the same pixel of the text in the reference, where
                        // the text starts at 300,75. For the place 50,60 the frame pixel 50,60 is
                        // looked up at 300,75. Positions outside the reference count as
                        // background.
                        const int bx = x - xy[0] + Pad, by = y - xy[1] + Pad / 4;
                        const uint32_t want = bx >= 0 && bx < Big && by >= 0 && by < BigH
                                                  ? whole[(size_t)by * Big + bx]
                                                  : 0x101010u;
                        // While mirrored, row 0 of the upright text is expected in the frame's
                        // last row, 199.
                        const int row = flipped ? H - 1 - y : y;
                        ASSERT_EQ(frame[(size_t)row * W + x], want)
                            << "font " << (int)font << " at " << xy[0] << "," << xy[1] << (flipped ? " flipped" : "")
                            << ", pixel " << x << "," << y;
                    }
            }
        }
    }
}

// Draws over the current frame and returns a copy, so a caller that wants to compare with what was
// there has to copy it first.
std::vector<uint32_t> core_frame()
{
    draw_frame_to_click();
    draw_frame_from_click();
    return std::vector<uint32_t>(g_fb.pixels, g_fb.pixels + g_fb.width * g_fb.height);
}

TEST_F(OverlayFrame, ClassicSettingShowsTheCoresFrameExactly)
{
    start_match(0);
    g_world.match.phase_timer = 2500; // the countdown: the overlay has something to say
    g_world.config.classic = 1;
    ASSERT_TRUE(on_paint());
    // Copied before core_frame runs, because that draws into the same pixels; without the copy the
    // frame would be compared with itself.
    std::vector<uint32_t> shown(g_fb.pixels, g_fb.pixels + W * H);
    EXPECT_EQ(shown, core_frame());

    g_world.config.classic = 0;
    ASSERT_TRUE(on_paint());
    std::vector<uint32_t> with_hints(g_fb.pixels, g_fb.pixels + W * H);
    OverlayPlan plan;
    overlay_plan(&plan);
    ASSERT_EQ(plan.count, 1);
    std::vector<uint32_t> classic = core_frame();
    // Makes sure the overlay drew something. If the two frames were equal, finding no change
    // outside the box would prove nothing.
    ASSERT_NE(with_hints, classic);
    // Only the hint's own box changed.
    const ScreenBox& b = plan.hints[0].box;
    // Differences are counted and checked once at the end, so a failure reports how many pixels
    // strayed and not one message for each.
    int outside = 0;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            bool inside = x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h;
            if (!inside && with_hints[y * W + x] != classic[y * W + x]) outside++;
        }
    EXPECT_EQ(outside, 0);
}

} // namespace
