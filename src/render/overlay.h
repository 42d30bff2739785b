// The hint overlay: what to tell the player this frame (countdown, goal, break, lobby, power-ups) and where,
// drawn over the finished frame. It reads the records and OverlayFacts only.
#pragma once

#include <cstdint>

// The 12-pixel font, the large strip, and the large strip twice as large (the countdown).
enum class HintFont : uint8_t { Small, Big, Huge };
enum class HintKind : uint8_t {
    Text,  // a line of text, on a darkened panel when `panel`
    Frame, // a one-pixel outline of the box (the lobby's own row)
    Label, // a name label drawn again in `colour` over the frame's one (dimmed labels)
};

struct ScreenBox {
    int x, y, w, h;
};

bool boxes_overlap(const ScreenBox& a, const ScreenBox& b);

struct Hint {
    HintKind kind;
    HintFont font;
    bool panel;
    uint32_t colour;
    ScreenBox box; // all it covers, panel included; for a Label, its point in the frame in box.x, box.y
    int text_x, text_y;
    char text[112];
};

// The lobby's way back, always shown there: Esc, or the controller's Back button.
constexpr const char* LobbyBackHint = "Esc: back (controller: Back)";

constexpr int MaxHints = 24;
struct OverlayPlan {
    int count;
    Hint hints[MaxHints];
};

// Boxes and hints are in the window's coordinates as shown: while the mirror turns the frame upside down the
// overlay stays upright (the dimmed labels aside, which lie over the frame's own).
// What the overlay leaves uncovered this frame: scoreboard and clock, the period and frame-rate texts, the local
// player with his label, the minimap, the message list, and the break banner while the frame shows it.
constexpr int MaxKeepClear = 8;
int overlay_keep_clear(ScreenBox* boxes);
// The local player's sprite, health bar and label on screen, while a match runs.
ScreenBox local_player_box();

// The hints of this frame, placed.
void overlay_plan(OverlayPlan* plan);
// Plans and draws; the driver calls it after the frame unless the settings ask for the classic picture.
void draw_overlay();
// "Paused by NAME", then 3, 2, 1 as the match is about to go on; nothing in play. Drawn under classic too (a
// paused match is no core picture), from g_world.extras.pause.
void draw_pause();

int hint_text_width(const char* text, HintFont font);
// A line in a hint font at (x, y) of the window as shown, cut to the frame.
void draw_hint_text(int x, int y, const char* text, HintFont font, uint32_t colour);
int hint_text_height(HintFont font);
