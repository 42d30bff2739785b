// The single instances of the world records, their defaults and the random generator.
#include "world/world.h"

#include <cstring>

#include "world/lobby_status.h"
#include "world/outbox.h"
#include "world/text.h"

// Defines the records the game shares and puts them into their starting state. world_reset clears
// or reinitialises the match records, leaving g_mode and g_link alone; extras_collect later
// gathers one slot's timers and the match's into a LinkExtras without changing g_extras.
Player g_players[MaxPlayers];
Puck g_pucks[MaxPucks];
PowerUpSpawner g_spawner;
MatchState g_match;
LinkExtras g_extras = {0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
GameMode g_mode;
InputState g_input;
LinkStatus g_link;
OverlayFacts g_overlay_facts;
int32_t g_frame_sound;
uint32_t g_rand_state = 1;

const char RoleLabels[8][30] = {
    "Attack (center)", "Attack   (high)", "Attack    (low)", "Keeper         ",
    "Defense  (high)", "Defense   (low)", "Backup   (high)", "Backup    (low)",
};

const char InactivePlayerName[16] = "Inactive player";

int random15()
{
    g_rand_state = g_rand_state * 214013u + 2531011u;
    // Bits 16 to 30 give 0 to 32767; from the seed 1 the first result is 41.
    return (int)((g_rand_state >> 16) & 0x7FFF);
}

NickText nick_text(const Player& p)
{
    NickText n;
    text_copy_n(n.text, sizeof n.text, p.nick, sizeof p.nick);
    return n;
}

void player_init(Player& p)
{
    p.x = 100.0;
    p.y = 100.0;
    p.vx = 0.01;
    p.vy = 0.0;
    p.heading = 0.0;
    p.stride_phase = 0.0;
    p.input_bits = 0;
    // This is no valid position, yet team(-1) gives 1, the same as red, and role(-1) gives 0.
    p.position_code = -1;
    p.puck_control = 0;
    p.sound_event = SoundNone;
    p.baseball_ms = 0;
    p.axe_ms = 0;
    p.mirror_ms = 0;
    p.network_ms = 0;
    p.invisibility_ms = 0;
    p.baseball_swing_ms = 0;
    p.axe_swing_ms = 0;
}

void puck_init(Puck& puck)
{
    puck.x = 100.0;
    puck.y = 100.0;
    puck.vx = 0.1;
    puck.vy = 0.9;
    puck.sound_event = SoundNone;
    puck.last_holder = -1;
    puck.last_toucher = -1;
}

void spawner_init(PowerUpSpawner& spawner)
{
    spawner.countdown_ms = SpawnerFirstMs;
    spawner.list.count = 0;
    for (auto& item : spawner.list.items) item.reset();
}

void world_reset()
{
    memset(&g_match, 0, sizeof g_match);
    g_match.last_count = -1;
    g_extras = LinkExtras{};
    g_extras.last_scorer = -1;
    for (Player& p : g_players) {
        // player_init leaves the names, nick and health alone, so the clearing is needed and must
        // come first; the other order would wipe the defaults.
        memset(&p, 0, sizeof p);
        player_init(p);
    }
    for (Puck& puck : g_pucks) puck_init(puck);
    g_frame_sound = 0;
    // The spawner owns its power-ups through unique_ptr, so it is reset item by item; a memset
    // would leak them.
    spawner_init(g_spawner);
    memset(&g_input, 0, sizeof g_input);
    g_outbox.texts.clear();
    g_rand_state = 1;
    g_lobby_status = LobbyStatus{};
    overlay_facts_reset();
}

void overlay_facts_reset()
{
    memset(&g_overlay_facts, 0, sizeof g_overlay_facts);
    g_overlay_facts.scorer = -1;
    g_overlay_facts.seen_clock_ms = -1;
}

void extras_collect(LinkExtras* out, int slot)
{
    // Starting from the copy keeps last_scorer, bot_flags and sequence, which nothing below sets.
    LinkExtras e = g_extras;
    e.phase_timer = g_match.phase_timer;
    e.gravity_left_ms = g_match.gravity_left_ms;
    e.gravity_right_ms = g_match.gravity_right_ms;
    e.mirror_left_ms = 0;
    int count = g_match.player_count > MaxPlayers ? MaxPlayers : g_match.player_count;
    for (int i = 0; i < count; i++) {
        // Keeps the longest: timers of 0, 400 and 250 leave 400.
        if (g_players[i].mirror_ms > e.mirror_left_ms) e.mirror_left_ms = g_players[i].mirror_ms;
    }
    // A slot outside 0 to 15 falls back to player 0, so the index stays inside the array.
    const Player& p = g_players[slot >= 0 && slot < MaxPlayers ? slot : 0];
    e.baseball_ms = p.baseball_ms;
    e.axe_ms = p.axe_ms;
    e.mirror_ms = p.mirror_ms;
    e.network_ms = p.network_ms;
    e.invisibility_ms = p.invisibility_ms;
    *out = e;
}
