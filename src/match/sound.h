// Sound events: one code per frame chosen from the pending ones; the driver plays it.
#pragma once

// The codes rules write into a sound_event field.
enum SoundEvent : int {
    SoundNone = 0,
    SoundPuckBounce = 1,
    SoundBoards = 2,
    SoundBodies = 3,
    SoundShot = 4,
    SoundPrepare = 5,
    SoundThree = 6,
    SoundTwo = 7,
    SoundOne = 8,
    SoundFight = 9,
    SoundBuzzer = 10,
    SoundScore = 11,
    SoundLaugh = 12,
    SoundLostLead = 13,
    SoundTiedLead = 14,
    SoundTakenLead = 15,
    SoundBlueLeads = 16,
    SoundRedLeads = 17,
    SoundTeamsTied = 18,
    SoundSwing = 19,
    SoundSmash = 20,
};

constexpr int SoundEventCount = 20;
// Indexed by code - 1.
extern const char* const SoundFiles[SoundEventCount];

// frame_sound := the match's code over the puck's over the highest slot's; every pending code is cleared.
void sound_collect();
