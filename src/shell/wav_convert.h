// The game's WAV conversion, reachable without a sound device: what sound_play_file queues for a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads the bytes of a WAV file and converts them to the sound device's format (the format the game
// asks for while no device is open). False, with pcm empty, when the file cannot be read or converted.
bool wav_convert(const uint8_t* file, size_t size, std::vector<uint8_t>* pcm);
