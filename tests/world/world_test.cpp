// World records: defaults, positions, the random generator.
#include <gtest/gtest.h>

#include <cstring>

#include "world/text.h"
#include "world/world.h"

namespace {

// Checks the values world_reset leaves in the global records, the random generator's sequence, and
// how a position code splits into team and role. Global state outlives a single test, so the tests
// that depend on it reset or set it first.
TEST(Random15, FirstValuesFromTheStartState)
{
    world_reset();
    // From state 1: 1 * 214013 + 2531011 = 2745024, and shifted right by 16 bits that is 41.
    EXPECT_EQ(random15(), 41);
    EXPECT_EQ(random15(), 18467);
    EXPECT_EQ(random15(), 6334);
}

TEST(Random15, StateWrapsModulo32Bits)
{
    g_world.rand_state = 0xFFFFFFFFu;
    // 0xFFFFFFFF * 214013 + 2531011 = 2316998 (mod 2^32), whose bits 16..30 are 35.
    EXPECT_EQ(random15(), 35);
    EXPECT_EQ(g_world.rand_state, 2316998u);
}

TEST(PlayerInit, FreshPlayerStandsAtTheDefaultSpotWithoutPosition)
{
    world_reset();
    const Player& p = g_world.players[5];
    EXPECT_EQ(p.position_code, -1);
    EXPECT_EQ(p.health, 0);
    EXPECT_EQ(p.x, 100.0);
    EXPECT_EQ(p.y, 100.0);
    EXPECT_EQ(p.vx, 0.01);
    EXPECT_EQ(p.nick[0], '\0');
}

TEST(PlayerInit, KeepsNamesAndHealth)
{
    // A record outside g_players, filled by hand to show which fields player_init leaves alone and
    // which it clears.
    Player p{};
    text_copy(p.nick, "Ola");
    p.health = 77;
    p.axe_ms = 5;
    player_init(p);
    EXPECT_STREQ(p.nick, "Ola");
    EXPECT_EQ(p.health, 77);
    EXPECT_EQ(p.axe_ms, 0);
}

// A position code and its expected split. The cases fit team = lowest bit and role = half the
// code: 7 is team 1, role 3. The -1 of a player without a position gives team 1, role 0.
struct CodeCase {
    int code, team, role;
};

TEST(Positions, TeamAndRole)
{
    // BLUE is team 0, RED team 1; the keeper is role 3.
    const CodeCase cases[] = {{0, 0, 0}, {6, 0, 3}, {7, 1, 3}, {15, 1, 7}, {-1, 1, 0}};
    for (const CodeCase& c : cases) {
        EXPECT_EQ(team(c.code), c.team) << c.code;
        EXPECT_EQ(role(c.code), c.role) << c.code;
    }
}

TEST(Positions, RoleLabelsAreFifteenCharactersInThirtyByteCells)
{
    static_assert(sizeof RoleLabels == 8 * 30);
    for (const auto& label : RoleLabels) {
        EXPECT_EQ(strlen(label), 15u);
        // The rest of each cell must be zero too, not just the byte that ends the string.
        for (int i = 15; i < 30; i++) EXPECT_EQ(label[i], '\0');
    }
    EXPECT_STREQ(RoleLabels[0], "Attack (center)");
    EXPECT_STREQ(RoleLabels[3], "Keeper         ");
    EXPECT_EQ(strlen(InactivePlayerName), 15u);
}

TEST(WorldReset, MatchStateStartsAtMinusOneCountAndEmptyList)
{
    world_reset();
    EXPECT_EQ(g_world.match.last_count, -1);
    EXPECT_EQ(g_world.match.player_count, 0);
    EXPECT_EQ(g_world.spawner.countdown_ms, 1000);
    EXPECT_EQ(g_world.spawner.list.count, 0);
    EXPECT_EQ(g_world.pucks[15].last_holder, -1);
    EXPECT_EQ(g_world.rand_state, 1u);
}

} // namespace
