// Our client in a running match against the fuzzing socket, with nothing it sent at the start kept: where the
// client fuzzers that feed it match datagrams begin.
#pragma once

#include "fuzz_socket.h"
#include "net/client.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

inline void client_fuzz_start_in_match()
{
    world_reset();
    config_defaults();
    messages_reset();
    client_link_reset();
    fuzz_socket_install();
    text_copy(g_world.config.host_name, "127.0.0.1");
    client_start();
    g_fuzz_socket.sent.clear();
    g_world.link.client_in_game = 1;
    g_client.last_heard_ms = g_fuzz_socket.now_ms;
}
