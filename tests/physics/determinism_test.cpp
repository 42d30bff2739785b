// A fixed rink scenario run through all four passes ends in exactly the same bits every time and everywhere.
#include <cstring>

#include "physics/contact.h"
#include "physics/puck.h"
#include "physics/skater.h"
#include "physics/stick.h"
#include "physics_fixture.h"
#include "world/world.h"

namespace {

class Determinism : public PhysicsTest {};

uint64_t fold(uint64_t h, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; i++) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

uint64_t fold_state(uint64_t h)
{
    const Puck& puck = g_world.pucks[0];
    const double puck_values[] = {puck.x, puck.y, puck.vx, puck.vy};
    h = fold(h, puck_values, sizeof puck_values);
    for (int i = 0; i < g_world.match.player_count; i++) {
        const Player& p = g_world.players[i];
        const double reals[] = {p.x, p.y, p.vx, p.vy, p.heading, p.stride_phase};
        const int32_t ints[] = {p.health, p.puck_control, p.baseball_swing_ms, p.axe_swing_ms};
        h = fold(h, reals, sizeof reals);
        h = fold(h, ints, sizeof ints);
    }
    return h;
}

// Keys cycle through turns, shots and swings so that every rule gets its turn.
constexpr int KeyPattern[8] = {
    InputRight,
    InputRight | InputDown,
    InputDown | InputShoot,
    InputLeft | InputSwing,
    InputLeft | InputUp,
    InputUp | InputSoftShot,
    InputRight | InputUp | InputSwing,
    0,
};

TEST_F(Determinism, TenPlayersForTenSecondsEndOnTheRecordedBits)
{
    const struct {
        int code;
        double x, y;
    } line_up[] = {
        {BlueAttack, 900, 512},  {RedKeeper, 1898, 512}, {RedAttack, 1000, 520}, {8, 950, 470},
        {BlueKeeper, 1000, 600}, {11, 1050, 560},        {2, 980, 420},          {5, 1080, 620},
        {12, 1120, 450},         {15, 900, 600},
    };
    for (int i = 0; i < 10; i++) {
        Player& p = place(i, line_up[i].code, line_up[i].x, line_up[i].y, i & 1 ? -1.5708 : 1.5708);
        p.baseball_ms = i == 3 ? 8000 : 0;
        p.axe_ms = i == 5 ? 8000 : 0;
    }
    puck_at(938.84, 499.64, 0.05, -0.12); // on the first player's blade
    g_world.match.gravity_left_ms = 1;

    uint64_t h = 14695981039346656037ull;
    int touches = 0, held_ms = 0, contacts = 0;
    for (int ms = 0; ms < 10000; ms++) {
        for (int i = 0; i < 10; i++) g_world.players[i].input_bits = KeyPattern[(ms / 300 + i * 3) % 8];
        g_world.match.gravity_right_ms = ms / 2000 % 2;
        // Every 700 ms the puck is put beside another player, so that takes, kicks and shots keep happening.
        if (ms % 700 == 0) {
            const Player& p = g_world.players[ms / 700 % 10];
            puck_at(p.x + 20, p.y - 20, -0.02, 0.01);
        }
        puck_step(g_world.pucks[0]);
        for (int i = 0; i < 10; i++) skater_step(g_world.players[i]);
        body_contact_step();
        stick_step();
        if (ms % 100 == 99) h = fold_state(h);
        touches += g_world.pucks[0].last_toucher >= 0;
        for (int i = 0; i < 10; i++) held_ms += g_world.players[i].puck_control > 0;
        for (int i = 0; i < 10; i++) contacts += g_world.players[i].sound_event == 3;
        for (int i = 0; i < 10; i++) g_world.players[i].sound_event = 0; // as the frame's sound collection does
    }
    // Recorded from this code on x86-64; a different value means some formula's order or grouping changed.
    EXPECT_EQ(touches, 10000);
    EXPECT_EQ(contacts, 11);
    EXPECT_EQ(held_ms, 1036);
    EXPECT_EQ(g_announced.size(), 3u);
    EXPECT_EQ(g_world.pucks[0].x, 0x1.1348412a28d2ap+10);
    EXPECT_EQ(g_world.pucks[0].y, 0x1.72bad3c0535bap+8);
    EXPECT_EQ(h, 0x12bac7fc67da6458ull);
}

} // namespace
