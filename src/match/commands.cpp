// Commands reach the match here, from whichever source owns the slot.
#include "match/commands.h"

namespace {

bool slot_ok(int slot)
{
    return slot >= 0 && slot < MaxPlayers;
}

} // namespace

void command_submit(int slot, const Command& command)
{
    if (!slot_ok(slot)) return;
    g_world.commands[slot] = command;
    // faceoff_place zeroes input_bits but leaves the command's own bits as they are.
    g_world.players[slot].input_bits = command.bits;
    // Zero is no taunt and keeps a sound already set; of two taunts the later call wins.
    if (command.taunt && g_world.mode.is_host == 1) g_world.match.sound_event = command.taunt;
    if (command.start && g_world.link.lobby_state == LobbyReady) g_world.link.lobby_state = LobbyStartRequested;
}

void command_bits(int slot, int bits)
{
    if (!slot_ok(slot)) return;
    // Keeps the low eight bits: 257 becomes 1.
    g_world.commands[slot].bits = (uint8_t)bits;
    g_world.players[slot].input_bits = bits;
}

void command_taunt(int slot, int code)
{
    // The check guards only this store; the sound is set for an out-of-range slot too.
    if (slot_ok(slot)) g_world.commands[slot].taunt = (uint8_t)code;
    g_world.match.sound_event = code;
}

void commands_frame_end()
{
    for (Command& c : g_world.commands) c.taunt = 0;
}

bool command_continues()
{
    int local = g_world.match.local_player;
    // While this is false, hold() sets the phase timer back each millisecond and the break lasts.
    return slot_ok(local) && g_world.commands[local].cont == 1;
}
