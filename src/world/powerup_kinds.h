// One row per power-up kind: its timer in every record that holds one, its overlay line, its picture, its pickup
// sound and its wire codes. Records, coders, the overlay and the facts loop over this table instead of naming kinds.
#pragma once

#include <cstdint>

#include "world/world.h"

// The kinds every peer knows, and so the only ones the spawner draws (`random15() % PowerUpClassicKinds`, as it
// always has). A kind of ours beyond them may join the draw only behind a setting that is off while `classic` is
// on or a plain client is seated: a plain peer never sees one.
constexpr int PowerUpClassicKinds = 7;
static_assert(PowerUpKindCount >= PowerUpClassicKinds);

// Our block's timers: one place per kind, then the longest mirror of the match.
constexpr int ExtTimerCount = PowerUpKindCount + 1;
constexpr int ExtTimerMirrorLeft = PowerUpKindCount;

struct PowerUpKindRow {
    // Taking it: what it adds to its timer, and the announcement ("%s" takes the taker's nick).
    int32_t add_ms;
    const char* announcement;
    // The timer: the taker's own, or one of the match's for everybody (then player_timer is null).
    int32_t Player::*player_timer;
    int32_t MatchState::*match_timer;
    // The same timer in our block's extras (for the local player) and in the overlay's facts.
    int32_t LinkExtras::*extras_timer;
    int32_t OverlayFacts::*facts_timer;
    int8_t block_index; // its place among our block's ExtTimerCount timers
    // The snapshot's event code while a player's timer runs (0: the snapshot does not show it per player), and
    // the event's value: the weapon's swing (null: 0).
    uint8_t wire_event;
    int32_t Player::*swing_timer;
    // A team-wide sign every machine reads off the snapshot (null: none), and its two overlay lines.
    int32_t MatchState::*team_flags;
    const char* own_team_text;
    const char* other_team_text;
    // The overlay's line while it runs.
    const char* label;
    uint32_t colour;
    // The picture of it lying on the ice in the item sheet (the held weapons are the ones after it).
    int picture;
    int pickup_sound; // SoundNone: taken in silence
};

// Indexed by PowerUpKind.
extern const PowerUpKindRow PowerUpKinds[PowerUpKindCount];

// The timer of a kind for player p: his own, or the match's.
inline int32_t& power_up_timer(const PowerUpKindRow& k, Player& p, MatchState& match)
{
    return k.player_timer ? p.*k.player_timer : match.*k.match_timer;
}

// The kind whose snapshot event has this code, or -1.
int power_up_of_event(uint8_t code);
