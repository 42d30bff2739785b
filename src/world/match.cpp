// The host's match: frame time, the millisecond tick and the phase sequence.
#include "world/match.h"

#include "physics/puck.h"
#include "shell/platform.h"
#include "world/world.h"

// Measures frame time from the platform counter, sets the match's starting values and stands
// players on the spots their position codes index.
const FaceoffSpot FaceoffSpots[16] = {
    {768, 512},  {1280, 512}, {868, 212},  {1180, 212}, {868, 812},  {1180, 812},
    {150, 512},  {1898, 512}, {250, 256},  {1798, 256}, {250, 768},  {1798, 768},
    {600, 350},  {1448, 350}, {600, 674},  {1448, 674},
};

void frame_timer_update()
{
    int64_t now = counter_now();
    int64_t ms;
    if (g_match.last_count == -1) {
        g_match.last_count = now;
        ms = 1;
    } else {
        int64_t d = now - g_match.last_count;
        int64_t f = counter_frequency();
        ms = d * 1000 / f;
        // Moves on by the whole milliseconds counted, so the remainder carries into the next
        // frame: at 1000000 counts a second, 16700 counts give 16 ms and leave 700.
        g_match.last_count = g_match.last_count + f * ms / 1000;
    }
    g_match.frame_ms = (int32_t)ms;
    if (ms > 0) g_match.fps = (int32_t)(1000 / ms);
    // A 250 ms stall gives fps 4 but a frame of 100 ms; the other 150 ms are dropped, since
    // last_count has already passed them.
    if (ms > 100) g_match.frame_ms = 100;
}

void match_init()
{
    g_match.frame_ms = 0;
    g_match.clock_ms = 1200000;
    g_match.phase_timer = 4500;
    g_match.local_player = 0;
    g_match.host_max_players = 0;
    g_match.sound_event = 5;
    g_match.was_tied = 1;
    g_match.blue_goals = 0;
    g_match.red_goals = 0;
    g_match.period = 1;
    puck_drop(g_pucks[0]);
    g_match.mirror_flags = 0;
    g_match.fps = 1;
}

void faceoff_place()
{
    for (int i = 0; i < g_match.player_count; i++) {
        Player& p = g_players[i];
        int c = p.position_code;
        if (c == -1) continue;
        p.x = (double)FaceoffSpots[c].x;
        p.y = (double)FaceoffSpots[c].y;
        p.vx = 0.0;
        p.vy = 0.0;
        // Odd codes face -1.5708 and even ones, 0 included, 1.5708, so the two sides of a faceoff
        // look at each other.
        p.heading = ((c - 1) & 1) * 3.1416 - 1.5708;
        p.stride_phase = 2.0;
        p.puck_control = 0;
        p.input_bits = 0;
        p.health = role(c) == RoleKeeper ? 0 : 2000;
    }
}

void match_tick()
{
}
