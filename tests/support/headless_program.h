// Starts the real program on the headless platform, as a host or a client, the way the game starts.
#pragma once

#include <gtest/gtest.h>

#include "shell/driver.h"
#include "shell/platform_headless.h"
#include "world/config.h"

// max_players above 0 hosts, otherwise joins. Port 0 lets a host bind whatever is free, so test programs
// running side by side never fight over one; a client gets no host name and so finds no server.
inline testing::AssertionResult start_headless_program(int max_players)
{
    headless_reset();
    program_construct();
    config_defaults();
    g_config.max_players = max_players;
    g_config.sound_on = 0;
    g_config.port = 0;
    g_config.host_name[0] = '\0';
    if (!window_open(g_config.width, g_config.height, "Skarvel")) return testing::AssertionFailure() << "no window";
    on_create();
    return testing::AssertionSuccess();
}
