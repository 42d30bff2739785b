// Computer players: each frame, seven input bits from the world, exactly as a person's keys give them.
#pragma once

#include <cstdint>

#include "world/config.h"
#include "world/world.h"

// What one computer player remembers between frames. Its random source is its own, so the match's stream
// (random15) is the same with or without computer players.
struct Bot {
    int32_t level; // a BotLevel; BotOff: a person plays the slot
    uint32_t random_state;
    int32_t think_ms; // until the next decision
    int32_t plan;     // what it decided last (a Plan of bots.cpp)
    double target_x, target_y;
    double aim_x, aim_y;
    double aim_error; // radians, drawn at each decision
};

extern Bot g_bots[MaxPlayers];

// Seats a computer player of `level` in the slot; its random source starts from the match seed and the slot.
void bot_seat(int slot, int32_t level, uint32_t match_seed);
void bot_unseat(int slot);
bool bot_plays(int slot);
// Every slot back to a person's.
void bots_reset();

// One frame of every computer player below the player count: its input_bits from the world as it stands.
// Nothing else is written, so a match without computer players runs exactly as before.
void bots_step();
