// The single instances of the world records, their defaults and the random generator.
#include "world/world.h"

#include <cstring>

#include "world/lobby_status.h"
#include "world/outbox.h"
#include "world/powerup_kinds.h"
#include "world/text.h"

// Owns the shared world and input records and puts them into their starting state. world_reset
// clears the match records and calls the smaller init functions for the values that do not start
// at zero. extras_collect then builds, from the running match, the view of it that one slot gets.
// The random generator keeps its state in g_world, so a copy of the world also copies its place in
// the sequence.
World g_world;
InputState g_input;

const char RoleLabels[8][30] = {
    "Attack (center)", "Attack   (high)", "Attack    (low)", "Keeper         ",
    "Defense  (high)", "Defense   (low)", "Backup   (high)", "Backup    (low)",
};

const char InactivePlayerName[16] = "Inactive player";

int random15()
{
    // Unsigned arithmetic wraps modulo 2^32 as the generator needs. From state 1 the new state is
    // 2745024, and its bits from 16 up give 41.
    g_world.rand_state = g_world.rand_state * 214013u + 2531011u;
    return (int)((g_world.rand_state >> 16) & 0x7FFF);
}

NickText nick_text(const Player& p)
{
    NickText n;
    // Passing the field's size stops the read at its end when the nick fills all 16 bytes.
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
    spawner.list = PowerUpList{};
}

void world_reset()
{
    memset(&g_world.match, 0, sizeof g_world.match);
    g_world.match.last_count = -1;
    g_world.extras = LinkExtras{};
    g_world.extras.last_scorer = -1;
    for (Player& p : g_world.players) {
        // Must precede player_init, which leaves the names, nick and health alone.
        memset(&p, 0, sizeof p);
        player_init(p);
    }
    for (Puck& puck : g_world.pucks) puck_init(puck);
    g_world.frame_sound = 0;
    spawner_init(g_world.spawner);
    memset(&g_input, 0, sizeof g_input);
    g_world.outbox.texts.clear();
    g_world.rand_state = 1;
    g_world.lobby_status = LobbyStatus{};
    for (Command& c : g_world.commands) c = Command{};
    g_world.view = ViewState{};
    overlay_facts_reset();
}

void overlay_facts_reset()
{
    memset(&g_world.facts, 0, sizeof g_world.facts);
    g_world.facts.scorer = -1;
    g_world.facts.seen_clock_ms = -1;
}

void extras_collect(LinkExtras* out, int slot)
{
    // Starting from the host's own copy keeps last_scorer, bot_flags and the pause bytes, which
    // nothing below recomputes.
    LinkExtras e = g_world.extras;
    e.phase_timer = g_world.match.phase_timer;
    e.mirror_left_ms = 0;
    // Capped so that a player_count above MaxPlayers cannot run the loop past the array.
    int count = g_world.match.player_count > MaxPlayers ? MaxPlayers : g_world.match.player_count;
    for (int i = 0; i < count; i++) {
        if (g_world.players[i].mirror_ms > e.mirror_left_ms) e.mirror_left_ms = g_world.players[i].mirror_ms;
    }
    Player& p = g_world.players[slot >= 0 && slot < MaxPlayers ? slot : 0];
    // Player timers come from the chosen slot, while the gravity rows read the match's, so those
    // are the same for every slot.
    for (const PowerUpKindRow& k : PowerUpKinds) e.*k.extras_timer = power_up_timer(k, p, g_world.match);
    *out = e;
}
