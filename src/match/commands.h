// Commands: what each player asks for in a frame, and the one way it reaches the match.
#pragma once

#include "world/world.h"

// This machine's player, a computer player or a client's datagram: stored as the slot's command of the frame;
// its bits are the player's input bits from now on; on the host a taunt becomes the frame's sound and a start
// the lobby's start request once the lobby is ready. Slots outside the match's range are ignored.
void command_submit(int slot, const Command& command);
// A client's input on the host: its bits, as the frame's command keeps them.
void command_bits(int slot, int bits);
// A client's taunt on the host: the sound it asks for, whatever code the datagram carried.
void command_taunt(int slot, int code);
// At the frame's end the taunts are over; the rest holds until its source writes again.
void commands_frame_end();
// The break's continue: the host's own player asks for it with exactly 1.
bool command_continues();
