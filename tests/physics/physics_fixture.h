// A world reset to its start records, with the announced texts captured in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

// Gives each physics test a freshly reset world and a list of the texts announced since then.
// SetUp resets world and messages, empties the list and installs an observer that appends each
// announced text; TearDown removes the observer. Tests then fill slots with place and the puck
// with puck_at, and may call SetUp again between the cases of a table.
inline std::vector<std::string> g_announced;

class PhysicsTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        world_reset();
        messages_reset();
        g_announced.clear();
        g_announce_observer = [](const char* text) { g_announced.emplace_back(text); };
    }
    void TearDown() override { g_announce_observer = nullptr; }

    // Puts a standing, healthy player into a slot and counts the slot in.
    static Player& place(int slot, int code, double x, double y, double heading = 0, const char* nick = "P")
    {
        Player& p = g_world.players[slot];
        p.position_code = code;
        p.x = x;
        p.y = y;
        p.vx = 0;
        p.vy = 0;
        p.heading = heading;
        p.stride_phase = 2.0;
        p.health = role(code) == RoleKeeper ? 0 : 2000;
        text_copy(p.nick, nick);
        // The count is raised but not lowered, so placing slot 5 first counts slots 0 to 4 in as
        // well.
        if (g_world.match.player_count < slot + 1) g_world.match.player_count = slot + 1;
        return p;
    }

    static Puck& puck_at(double x, double y, double vx = 0, double vy = 0)
    {
        Puck& puck = g_world.pucks[0];
        puck.x = x;
        puck.y = y;
        puck.vx = vx;
        puck.vy = vy;
        return puck;
    }
};

constexpr int BlueAttack = 0;
constexpr int RedAttack = 1;
constexpr int BlueKeeper = 6;
constexpr int RedKeeper = 7;
