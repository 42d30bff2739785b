// The generator's file formats: 24-bit BMP and 16-bit mono PCM WAV, written whole or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int WavRate = 22050;

// Writes the pixels in array order as the file's rows; height is positive, so the first row stored is the
// bottom row of the picture to an image viewer. Width × 3 must be a multiple of 4 (no row padding).
bool bmp_write(const std::string& path, const uint32_t* pixels, int width, int height);

// Samples in [-1, 1], clipped, as 16-bit PCM at WavRate.
bool wav_write(const std::string& path, const std::vector<float>& samples);

// Reads a 16-bit PCM WAV (first channel); rate receives its sample rate. False on anything else.
bool wav_read(const std::string& path, std::vector<float>& samples, int& rate);

// Pixels 0xAARRGGBB, top row first, as an RGBA PNG (stored, uncompressed deflate: the icon is small).
bool png_write(const std::string& path, const uint32_t* pixels, int width, int height);

// Creates a directory if it is missing.
bool dir_make(const std::string& path);
