// Picks the frame's sound; the driver plays it.
#include "match/sound.h"

#include "world/world.h"

const char* const SoundFiles[SoundEventCount] = {
    "sounds/bounce4.wav",  "sounds/bounce2.wav",   "sounds/bounce1.wav",   "sounds/bounce3.wav",
    "sounds/prepare.wav",  "sounds/three.wav",     "sounds/two.wav",       "sounds/one.wav",
    "sounds/fight.wav",    "sounds/buzzer.wav",    "sounds/score.wav",     "sounds/laugh.wav",
    "sounds/lostlead.wav", "sounds/tiedlead.wav",  "sounds/takenlead.wav", "sounds/blueleads.wav",
    "sounds/redleads.wav", "sounds/teamstied.wav", "sounds/air1.wav",      "sounds/smash.wav",
};

namespace {

// A later pending code replaces an earlier one; the pending field is emptied either way.
void take(int32_t& pending)
{
    if (pending != SoundNone) g_world.frame_sound = pending;
    pending = SoundNone;
}

} // namespace

void sound_collect()
{
    g_world.frame_sound = SoundNone;
    for (int i = 0; i < g_world.match.player_count && i < MaxPlayers; i++) take(g_world.players[i].sound_event);
    take(g_world.pucks[0].sound_event);
    take(g_world.match.sound_event);
}
