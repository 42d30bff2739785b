// The generated sound files as a player hears them, measured from the files themselves: one loudness for all,
// a horn that is a chord and not a noise, a laugh whose pitch moves, a buzzer that is neither square nor spiky.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "match/sound.h"

namespace {

struct Wav {
    int rate = 0;
    std::vector<double> samples; // first channel, in [-1, 1)
};

uint32_t le(const std::vector<uint8_t>& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v |= (uint32_t)b[at + i] << (8 * i);
    return v;
}

// A 16-bit PCM RIFF file, its chunks walked as a player's loader walks them.
bool wav_load(const std::string& path, Wav& wav)
{
    std::vector<uint8_t> b;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + got);
    fclose(f);
    if (b.size() < 12 || memcmp(b.data(), "RIFF", 4) != 0 || memcmp(b.data() + 8, "WAVE", 4) != 0) return false;
    int channels = 0, bits = 0;
    for (size_t pos = 12; pos + 8 <= b.size();) {
        size_t size = le(b, pos + 4, 4);
        if (pos + 8 + size > b.size()) return false;
        if (memcmp(b.data() + pos, "fmt ", 4) == 0) {
            if (le(b, pos + 8, 2) != 1) return false;
            channels = (int)le(b, pos + 10, 2);
            wav.rate = (int)le(b, pos + 12, 4);
            bits = (int)le(b, pos + 22, 2);
        } else if (memcmp(b.data() + pos, "data", 4) == 0) {
            if (channels < 1 || bits != 16 || wav.rate <= 0) return false;
            for (size_t i = pos + 8; i + 2 * channels <= pos + 8 + size; i += 2 * channels)
                wav.samples.push_back((int16_t)le(b, i, 2) / 32768.0);
            return true;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

Wav load(int code)
{
    Wav wav;
    std::string path = std::string(SKARVEL_RUN_DIR) + "/" + SoundFiles[code - 1];
    EXPECT_TRUE(wav_load(path, wav)) << path;
    return wav;
}

double db(double power)
{
    return 10 * std::log10(power + 1e-30);
}

// Loudness of the part that sounds: the mean power of the 20 ms blocks within 20 dB of the loudest block,
// so that neither a knock's silent tail nor a word's pauses pull its figure down.
double gated_rms_db(const Wav& w)
{
    size_t block = (size_t)w.rate / 50;
    std::vector<double> power;
    for (size_t at = 0; at + block <= w.samples.size(); at += block) {
        double sum = 0;
        for (size_t i = at; i < at + block; i++) sum += w.samples[i] * w.samples[i];
        power.push_back(sum / block);
    }
    if (power.empty()) return -300;
    double loudest = *std::max_element(power.begin(), power.end()), total = 0;
    int kept = 0;
    for (double p : power) {
        if (p < loudest / 100) continue;
        total += p;
        kept++;
    }
    return db(total / kept);
}

TEST(SoundFiles, EveryEffectAndWordIsEquallyLoud)
{
    double lowest = 1e9, highest = -1e9;
    int quiet = 0, loud = 0;
    for (int code = 1; code <= SoundEventCount; code++) {
        Wav w = load(code);
        ASSERT_FALSE(w.samples.empty()) << SoundFiles[code - 1];
        double level = gated_rms_db(w);
        if (level < lowest) lowest = level, quiet = code;
        if (level > highest) highest = level, loud = code;
    }
    EXPECT_LE(highest - lowest, 3.0) << SoundFiles[loud - 1] << " at " << highest << " dBFS, " << SoundFiles[quiet - 1]
                                     << " at " << lowest << " dBFS";
    // Loud enough to hear over the others' mixing headroom, with room left for peaks.
    EXPECT_GT(lowest, -26.0);
    EXPECT_LT(highest, -10.0);
}

TEST(SoundFiles, TheBuzzerHasAnArenaHornsPeaksNotASquareWaves)
{
    Wav w = load(SoundBuzzer);
    ASSERT_GT(w.samples.size(), (size_t)w.rate);
    // Its steady middle: peak over RMS is 1 for a square wave, 1.41 for a sine; a rich horn tone lies higher.
    double sum = 0, peak = 0;
    size_t from = w.samples.size() / 4, to = w.samples.size() * 3 / 4;
    for (size_t i = from; i < to; i++) {
        sum += w.samples[i] * w.samples[i];
        peak = std::max(peak, std::fabs(w.samples[i]));
    }
    double crest = peak / std::sqrt(sum / (to - from));
    EXPECT_GE(crest, 1.8);
    EXPECT_LE(crest, 4.5);
    EXPECT_LT(peak, 0.7); // never near full scale
}

// Power at frequency f over a stretch of samples (a single DFT bin of a Hann-windowed stretch).
double power_at(const Wav& w, size_t from, size_t n, double f)
{
    double re = 0, im = 0, c = 1, s = 0;
    const double step_c = std::cos(2 * M_PI * f / w.rate), step_s = std::sin(2 * M_PI * f / w.rate);
    for (size_t i = 0; i < n; i++) {
        double x = w.samples[from + i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
        re += x * c;
        im -= x * s;
        // The bin's phasor turns by one sample's angle: no cos and sin per sample.
        double next = c * step_c - s * step_s;
        s = s * step_c + c * step_s;
        c = next;
    }
    return re * re + im * im;
}

TEST(SoundFiles, TheGoalHornIsAChordOfSteadyPartialsNotANoiseBurst)
{
    Wav w = load(SoundScore);
    size_t n = (size_t)w.rate; // one second from the middle of the horn, 1 Hz per bin
    ASSERT_GT(w.samples.size(), 2 * n);
    size_t from = (size_t)w.rate / 2;
    std::vector<double> spectrum(3000);
    for (int f = 40; f < 3000; f++) spectrum[f] = power_at(w, from, n, f);
    // Spectral flatness over the band the ear weighs most: the geometric over the arithmetic mean of the bins,
    // about 0.56 for noise and near 0 where the energy sits on a few partials.
    double logs = 0, sum = 0;
    for (int f = 300; f < 3000; f++) {
        logs += std::log(spectrum[f] + 1e-30);
        sum += spectrum[f];
    }
    double flatness = std::exp(logs / 2700) / (sum / 2700);
    EXPECT_LT(flatness, 0.06);
    // Partials: bins that top their ±4 Hz neighbourhood within 30 dB of the strongest. A chord has, below
    // 300 Hz, at least three that are not whole multiples of the lowest.
    double strongest = *std::max_element(spectrum.begin(), spectrum.end());
    std::vector<int> partials;
    for (int f = 44; f < 300; f++) {
        bool top = spectrum[f] >= strongest / 1000;
        for (int d = -4; d <= 4; d++) top = top && spectrum[f + d] <= spectrum[f];
        if (top) partials.push_back(f);
    }
    ASSERT_FALSE(partials.empty());
    int apart = 0;
    for (int f : partials) {
        double ratio = (double)f / partials[0];
        apart += std::fabs(ratio - std::round(ratio)) > 0.08;
    }
    EXPECT_GE(apart + 1, 3) << "lowest partial " << partials[0] << " Hz";
}

// The pitch of each voiced 30 ms frame (every 10 ms), by autocorrelation between 80 and 500 Hz.
std::vector<double> pitch_track(const Wav& w)
{
    size_t frame = (size_t)w.rate * 3 / 100, hop = (size_t)w.rate / 100;
    size_t shortest = (size_t)w.rate / 500, longest = (size_t)w.rate / 80;
    std::vector<double> pitches;
    for (size_t at = 0; at + frame + longest <= w.samples.size(); at += hop) {
        double energy = 0;
        for (size_t i = 0; i < frame; i++) energy += w.samples[at + i] * w.samples[at + i];
        if (energy / frame < 1e-4) continue;
        double best = 0;
        size_t lag = 0;
        for (size_t k = shortest; k <= longest; k++) {
            double c = 0;
            for (size_t i = 0; i < frame; i++) c += w.samples[at + i] * w.samples[at + i + k];
            if (c > best) best = c, lag = k;
        }
        if (lag && best > 0.6 * energy) pitches.push_back((double)w.rate / lag);
    }
    return pitches;
}

TEST(SoundFiles, TheLaughIsSeveralVoicedBurstsWhosePitchMoves)
{
    Wav w = load(SoundLaugh);
    // Bursts: 10 ms envelope steps rising through a quarter of the laugh's loudest step.
    size_t step = (size_t)w.rate / 100;
    std::vector<double> env;
    for (size_t at = 0; at + step <= w.samples.size(); at += step) {
        double sum = 0;
        for (size_t i = at; i < at + step; i++) sum += w.samples[i] * w.samples[i];
        env.push_back(sum / step);
    }
    double loudest = *std::max_element(env.begin(), env.end());
    struct Burst {
        size_t start;
        double peak;
    };
    std::vector<Burst> bursts;
    for (size_t k = 0; k < env.size(); k++) {
        bool on = env[k] >= loudest / 16;
        if (on && (k == 0 || env[k - 1] < loudest / 16)) bursts.push_back({k, 0});
        if (on) bursts.back().peak = std::max(bursts.back().peak, env[k]);
    }
    ASSERT_GE(bursts.size(), 4u);
    EXPECT_LE(bursts.size(), 12u);
    // Not one pulse repeated: the laugh runs out of breath and out of step.
    EXPECT_LT(db(bursts.back().peak), db(bursts.front().peak) - 3);
    size_t shortest = 1000, longest = 0;
    for (size_t k = 1; k < bursts.size(); k++) {
        shortest = std::min(shortest, bursts[k].start - bursts[k - 1].start);
        longest = std::max(longest, bursts[k].start - bursts[k - 1].start);
    }
    EXPECT_GE(longest - shortest, 2u) << "every burst " << shortest * 10 << " ms after the one before";
    std::vector<double> pitch = pitch_track(w);
    ASSERT_GE(pitch.size(), 20u);
    std::sort(pitch.begin(), pitch.end());
    // Leaving out the extreme tenth at each end (octave slips), the voice still spans more than a fifth.
    double low = pitch[pitch.size() / 10], high = pitch[pitch.size() * 9 / 10];
    EXPECT_GT(high / low, 1.3) << low << " .. " << high << " Hz";
    EXPECT_GT(low, 90.0);
    EXPECT_LT(high, 450.0);
}

} // namespace
