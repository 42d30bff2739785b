// A fresh host match for the tests of the tick: records reset, announcements captured.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "match/match.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

// Puts the global world into a known hosting state before each test and gathers announcement texts
// in one program-wide list, which SetUp empties once match_init is done. Tests seat players, then
// step the match by milliseconds.
inline std::vector<std::string>& announced()
{
    static std::vector<std::string> texts;
    return texts;
}

class HostMatch : public ::testing::Test {
  protected:
    void SetUp() override
    {
        world_reset();
        config_defaults();
        g_world.config.sound_on = 0;
        messages_reset();
        g_world.mode.is_host = 1;
        match_init();
        g_world.match.sound_event = 0;
        announced().clear();
        // The lambda captures nothing, so it converts to a plain function pointer; emplace_back
        // copies the text into a string of its own.
        g_announce_observer = [](const char* text) { announced().emplace_back(text); };
    }
    void TearDown() override { g_announce_observer = nullptr; }

    static void seat(int slot, int code, const char* nick)
    {
        // Only ever raises the count, so slots may be seated in any order.
        if (g_world.match.player_count <= slot) g_world.match.player_count = slot + 1;
        g_world.players[slot].position_code = code;
        text_copy(g_world.players[slot].nick, nick);
    }
    static void run_ms(int n)
    {
        for (int i = 0; i < n; i++) match_millisecond();
    }
};
