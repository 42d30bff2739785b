// The game's WAV conversion on the real SDL: the shipped sounds convert, damaged files play nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "shell/wav_convert.h"
#include "match/sound.h"

namespace {

// Feeds wav_convert the shipped sounds, WAV files built in memory and plain junk, and checks its
// return value and the PCM it leaves. put_le writes the low byte first, as WAV headers need: 22050
// (0x5622) in 4 bytes becomes 22 56 00 00. wav_file uses it for a 44-byte header whose stated data
// size can differ from the bytes that follow, and each row of DamagedCases gives one such pair
// with the PCM size expected.
void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(value >> (8 * i)));
}

// A 16-bit mono 22050 Hz file (the device's own format) whose data chunk states data_length bytes and
// holds the first `held` of them.
std::vector<uint8_t> wav_file(uint32_t data_length, uint32_t held)
{
    std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36, plus the data held. It follows held, so a wrong data_length is the one
    // false size in the file.
    put_le(w, 36 + held, 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(w, 16, 4);
    put_le(w, 1, 2);     // PCM
    put_le(w, 1, 2);     // mono
    put_le(w, 22050, 4); // rate
    put_le(w, 44100, 4); // bytes a second
    put_le(w, 2, 2);     // block
    put_le(w, 16, 2);    // bits
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put_le(w, data_length, 4);
    for (uint32_t i = 0; i < held; i++) w.push_back((uint8_t)(i * 7));
    return w;
}

std::vector<uint8_t> file_bytes(const std::string& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
    return bytes;
}

TEST(WavConvert, EveryShippedSoundConvertsToWholeSamples)
{
    for (const char* path : SoundFiles) {
        std::vector<uint8_t> file = file_bytes(std::string(SKARVEL_RUN_DIR) + "/" + path);
        // A plain header alone is 44 bytes. A sound that cannot be opened comes back from
        // file_bytes empty and stops the test here.
        ASSERT_GT(file.size(), 44u) << path;
        std::vector<uint8_t> pcm;
        EXPECT_TRUE(wav_convert(file.data(), file.size(), &pcm)) << path;
        EXPECT_EQ(pcm.size() % 2, 0u) << path;
        EXPECT_GT(pcm.size(), file.size() / 4) << path;
    }
}

struct DamagedCase {
    const char* what;
    uint32_t stated, held;
    // 0 also means that wav_convert must return false.
    size_t pcm_bytes;
};

const DamagedCase DamagedCases[] = {
    {"a sound file as the game writes it", 400, 400, 400},
    {"a data chunk stating 4 GB in a short file", 0xF6F6F6F6u, 200, 0},
    {"a data chunk stating more than the file holds", 401, 400, 0},
    {"no samples at all", 0, 0, 0},
    {"an odd byte count keeps whole samples", 401, 401, 400},
};

class WavDamaged : public testing::TestWithParam<DamagedCase> {};

TEST_P(WavDamaged, PlaysWholeSamplesOrNothing)
{
    const DamagedCase& c = GetParam();
    std::vector<uint8_t> file = wav_file(c.stated, c.held);
    std::vector<uint8_t> pcm(3, 0xAA); // anything left over would show
    EXPECT_EQ(wav_convert(file.data(), file.size(), &pcm), c.pcm_bytes > 0) << c.what;
    EXPECT_EQ(pcm.size(), c.pcm_bytes) << c.what;
    if (c.pcm_bytes > 0) {
        // wav_file wrote byte 5 of the data as 35, so a shifted or resampled result would show.
        EXPECT_EQ(pcm[5], (uint8_t)(5 * 7)) << "samples pass unchanged in the device's format";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WavDamaged, testing::ValuesIn(DamagedCases));

TEST(WavConvert, BytesThatAreNoWavPlayNothing)
{
    std::vector<uint8_t> pcm;
    const uint8_t junk[] = {'R', 'I', 'F', 'X', 0, 0, 0, 0};
    EXPECT_FALSE(wav_convert(junk, sizeof junk, &pcm));
    EXPECT_FALSE(wav_convert(junk, 0, &pcm));
    EXPECT_TRUE(pcm.empty());
}

} // namespace
