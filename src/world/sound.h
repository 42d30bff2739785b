// Sound events: one code per frame chosen from the pending ones, and its playback.
#pragma once

constexpr int SoundEventCount = 20;
// Indexed by code - 1.
extern const char* const SoundFiles[SoundEventCount];

void sound_collect();
void sound_play();
