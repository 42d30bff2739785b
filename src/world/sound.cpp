// Picks and plays the frame's sound.
#include "world/sound.h"

// Gives each sound event code its wav file. The order follows SoundEvent: SoundSmash, code 20,
// reads index 19, and SoundNone, code 0, has no entry, so it must not be looked up.
const char* const SoundFiles[SoundEventCount] = {
    "sounds/bounce4.wav",  "sounds/bounce2.wav",   "sounds/bounce1.wav",   "sounds/bounce3.wav",
    "sounds/prepare.wav",  "sounds/three.wav",     "sounds/two.wav",       "sounds/one.wav",
    "sounds/fight.wav",    "sounds/buzzer.wav",    "sounds/score.wav",     "sounds/laugh.wav",
    "sounds/lostlead.wav", "sounds/tiedlead.wav",  "sounds/takenlead.wav", "sounds/blueleads.wav",
    "sounds/redleads.wav", "sounds/teamstied.wav", "sounds/air1.wav",      "sounds/smash.wav",
};

void sound_collect()
{
}

void sound_play()
{
}
