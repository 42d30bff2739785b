// Starts the real program on the headless platform, as a host or a client, the way the game starts.
#pragma once

#include <gtest/gtest.h>

#include "shell/driver.h"
#include "shell/platform_headless.h"
#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

// max_players above 0 hosts, otherwise joins. Port 0 lets a host bind whatever is free, so test programs
// running side by side never fight over one; a client gets no host name and so finds no server unless
// it is given one.
inline testing::AssertionResult start_headless_program(int max_players, const char* host_name = "", int port = 0)
{
    headless_reset();
    program_construct();
    config_defaults();
    g_world.config.max_players = max_players;
    g_world.config.sound_on = 0;
    g_world.config.port = port;
    text_copy(g_world.config.host_name, host_name);
    if (!window_open(g_world.config.width, g_world.config.height, "Skarvel")) return testing::AssertionFailure() << "no window";
    on_create();
    return testing::AssertionSuccess();
}
