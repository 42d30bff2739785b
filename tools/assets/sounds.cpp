// The game's sounds: effects synthesised from noise, resonators and envelopes, and the announcer's words
// spoken by espeak-ng, trimmed, levelled and given an arena's echo.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>

#include "assets.h"
#include "files.h"
#include "match/sound.h"

namespace {

using Samples = std::vector<float>;
constexpr float Rate = WavRate;
constexpr float Pi = 3.14159265f;

int frames(float seconds)
{
    return (int)(seconds * Rate);
}

float env_decay(float t, float tau)
{
    return std::exp(-t / tau);
}

// Rises over attack seconds, holds, and falls over release seconds before length.
float env_hold(float t, float attack, float release, float length)
{
    if (t < attack) return t / attack;
    if (t > length - release) return std::max(0.0f, (length - t) / release);
    return 1.0f;
}

// A two-pole band-pass resonator at frequency f with bandwidth bw (Hz), unity gain at its peak.
struct Resonator {
    float a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
};

Resonator resonator(float f, float bw)
{
    Resonator r;
    float rad = std::exp(-Pi * bw / Rate);
    r.a1 = 2 * rad * std::cos(2 * Pi * f / Rate);
    r.a2 = -rad * rad;
    r.gain = 1 - rad;
    return r;
}

float resonate(Resonator& r, float x)
{
    float y = r.gain * x + r.a1 * r.y1 + r.a2 * r.y2;
    r.y2 = r.y1;
    r.y1 = y;
    return y;
}

void retune(Resonator& r, float f, float bw)
{
    Resonator n = resonator(f, bw);
    r.a1 = n.a1;
    r.a2 = n.a2;
    r.gain = n.gain;
}

struct OnePole {
    float k, y = 0;
};

OnePole lowpass(float f)
{
    return {1 - std::exp(-2 * Pi * f / Rate)};
}

float filter(OnePole& p, float x)
{
    p.y += (x - p.y) * p.k;
    return p.y;
}

float noise(Rng& r)
{
    return rng_unit(r) * 2 - 1;
}

// Softens the ends so nothing clicks, keeping the attack sharp.
Samples finish(Samples s)
{
    int in = std::min((int)s.size() / 2, frames(0.0005f)), out = std::min((int)s.size() / 2, frames(0.004f));
    for (int i = 0; i < in; i++) s[i] *= (float)i / in;
    for (int i = 0; i < out; i++) s[s.size() - 1 - i] *= (float)i / out;
    return s;
}

// Loudness is measured as a gated RMS: the mean power of the 20 ms blocks that come within 20 dB of the
// loudest block, so that a short knock and a long horn are both judged by their sounding part, not by
// their silence or their tails.
constexpr float GateBlockSeconds = 0.02f, GateRangeDb = 20;
// Every effect and word is brought to this loudness, peaks kept under the ceiling.
constexpr float TargetDb = -18, Ceiling = 0.89f;

float gated_rms_db(const Samples& s)
{
    int block = frames(GateBlockSeconds), blocks = (int)s.size() / block;
    std::vector<double> power(std::max(blocks, 1), 0.0);
    double loudest = 0;
    for (int b = 0; b < blocks; b++) {
        double sum = 0;
        for (int i = 0; i < block; i++) sum += (double)s[(size_t)b * block + i] * s[(size_t)b * block + i];
        power[b] = sum / block;
        loudest = std::max(loudest, power[b]);
    }
    double total = 0;
    int kept = 0;
    for (int b = 0; b < blocks; b++) {
        if (power[b] < loudest * std::pow(10.0, -GateRangeDb / 10)) continue;
        total += power[b];
        kept++;
    }
    return kept ? (float)(10 * std::log10(total / kept + 1e-20)) : -200.0f;
}

// Scales to the target loudness; peaks that would pass the ceiling are rounded off by a soft knee and the
// level measured again, which converges in a few passes.
Samples level(Samples s)
{
    constexpr float Knee = Ceiling * 0.7f;
    for (int pass = 0; pass < 6; pass++) {
        float gain = std::pow(10.0f, (TargetDb - gated_rms_db(s)) / 20);
        float top = 0;
        for (float& v : s) {
            v *= gain;
            top = std::max(top, std::fabs(v));
        }
        if (top <= Ceiling) break;
        for (float& v : s) {
            float a = std::fabs(v);
            if (a > Knee) v = std::copysign(Knee + (Ceiling - Knee) * std::tanh((a - Knee) / (Ceiling - Knee)), v);
        }
    }
    return s;
}

// The puck on a post or the boards: a click, a short metallic ring and a hollow knock.
Samples knock()
{
    Samples s(frames(0.16f));
    Rng rng{101};
    Resonator ping = resonator(1870, 60), ping2 = resonator(3120, 90), body = resonator(330, 50);
    OnePole hp = lowpass(2500);
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        float n = noise(rng);
        float click = (n - filter(hp, n)) * env_decay(t, 0.0015f);
        float strike = n * env_decay(t, 0.002f);
        s[i] = click * 0.9f + resonate(ping, strike) * 14 + resonate(ping2, strike) * 7 + resonate(body, strike) * 18;
        s[i] *= env_decay(t, 0.045f);
    }
    return finish(s);
}

// A player into the boards: a deep thump and the rattle of the glass.
Samples board_thud()
{
    Samples s(frames(0.42f));
    Rng rng{202};
    OnePole lp = lowpass(350);
    Resonator glass = resonator(950, 220);
    float phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        phase += 2 * Pi * (52 + 38 * env_decay(t, 0.03f)) / Rate;
        float thump = std::sin(phase) * env_decay(t, 0.09f);
        float n = noise(rng);
        float rumble = filter(lp, n) * env_decay(t, 0.05f) * 2.5f;
        float rattle = resonate(glass, n) * (0.6f + 0.4f * std::sin(2 * Pi * 31 * t)) * env_decay(t, 0.12f) * 1.6f;
        s[i] = thump + rumble + rattle;
    }
    return finish(s);
}

// Two players colliding: a padded body check.
Samples body_check()
{
    Samples s(frames(0.24f));
    Rng rng{303};
    OnePole lp = lowpass(700);
    Resonator pad = resonator(1250, 300);
    float phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        phase += 2 * Pi * (95 + 40 * env_decay(t, 0.02f)) / Rate;
        float n = noise(rng);
        s[i] = std::sin(phase) * env_decay(t, 0.06f) + filter(lp, n) * env_decay(t, 0.035f) * 2.2f +
               resonate(pad, n) * env_decay(t, 0.012f) * 2.0f;
    }
    return finish(s);
}

// A shot: the crack of the stick on the ice and the puck leaving it.
Samples slap()
{
    Samples s(frames(0.18f));
    Rng rng{404};
    OnePole lp = lowpass(1800);
    Resonator wood = resonator(720, 90), puck = resonator(2650, 120);
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        float n = noise(rng);
        float crack = (n - filter(lp, n)) * env_decay(t, 0.006f);
        float hit = n * env_decay(t, 0.003f);
        s[i] = crack * 1.4f + resonate(wood, hit) * 14 * env_decay(t, 0.03f) + resonate(puck, hit) * 6;
    }
    return finish(s);
}

// A sum of harmonics of f0 up to the top frequency, amplitude falling as 1 / n^tilt, with fixed scattered
// phases: a rich, buzzy tone whose peaks stay moderate, unlike the in-phase pulse train or a square wave.
struct Harmonics {
    float f0, tilt, top;
    float phase[64];
    float amp[64];
    int count;
    double at = 0;
};

Harmonics harmonics(float f0, float tilt, float top, uint32_t seed)
{
    Harmonics h{};
    h.f0 = f0;
    h.tilt = tilt;
    h.top = top;
    h.count = std::min(64, (int)(top / f0));
    Rng rng{seed};
    for (int n = 1; n <= h.count; n++) {
        h.phase[n - 1] = rng_unit(rng);
        // Tapered toward the top so the band does not end in a wall.
        float edge = n * f0 / top;
        h.amp[n - 1] = std::pow((float)n, -tilt) * (1 - edge * edge);
    }
    return h;
}

// One sample; the pitch may move (ratio to f0) from sample to sample.
float harmonics_next(Harmonics& h, float ratio)
{
    h.at += h.f0 * ratio / Rate;
    h.at -= std::floor(h.at);
    float v = 0;
    for (int n = 1; n <= h.count; n++) {
        if (n * h.f0 * ratio > h.top) break;
        v += h.amp[n - 1] * std::sin(2 * Pi * (float)(n * h.at + h.phase[n - 1]));
    }
    return v;
}

// Scales to a peak of 1 and rounds the peaks off with a tanh of the given drive: some rasp without flattening
// the wave into a square.
void saturate(Samples& s, float drive)
{
    float top = 0;
    for (float v : s) top = std::max(top, std::fabs(v));
    if (top <= 0) return;
    for (float& v : s) v = std::tanh(drive * v / top) / std::tanh(drive);
}

// The period-end buzzer: an arena's electric horn, two slightly mistuned reeds of the same note beating a
// little, sounding through the horn's resonances.
Samples buzzer()
{
    constexpr float Length = 1.6f;
    Samples s(frames(Length));
    Harmonics reed = harmonics(196.0f, 0.5f, 7000, 11), reed2 = harmonics(198.5f, 0.5f, 7000, 12);
    Resonator body = resonator(700, 260), body2 = resonator(1650, 380), body3 = resonator(3100, 600);
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        float v = harmonics_next(reed, 1) + 0.8f * harmonics_next(reed2, 1);
        float horn = v * 0.45f + resonate(body, v) * 2.2f + resonate(body2, v) * 1.6f + resonate(body3, v) * 0.9f;
        s[i] = horn * env_hold(t, 0.025f, 0.09f, Length);
    }
    // The rasp of a driven diaphragm.
    saturate(s, 1.0f);
    return finish(s);
}

// The goal horn: a big air horn sounding an A major chord, A2 C#3 E3 with A3 above (110, 138.6, 164.8 and
// 220 Hz), each pipe a brassy stack of harmonics that slides up to pitch as its air builds, over the crowd's
// cheer.
Samples goal_horn()
{
    constexpr float Length = 3.0f, HornEnd = 2.5f;
    constexpr float Chord[4] = {110.0f, 138.59f, 164.81f, 220.0f};
    constexpr float Voice[4] = {1.0f, 0.8f, 0.8f, 0.55f};
    Samples s(frames(Length));
    Harmonics pipes[4];
    for (int k = 0; k < 4; k++) pipes[k] = harmonics(Chord[k], 0.6f, 5500, 40 + k);
    // The bell's resonances give the brass its bite.
    Resonator bell = resonator(640, 320), bell2 = resonator(1400, 500), bell3 = resonator(2500, 700);
    Rng rng{505};
    Resonator crowd = resonator(1100, 1400), crowd2 = resonator(500, 500);
    OnePole air = lowpass(3000);
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        float horn = 0;
        for (int k = 0; k < 4; k++) {
            // Each pipe starts 40 cents flat and a little later than the one below it, then wavers slowly.
            float start = 0.015f * k;
            float u = std::max(0.0f, t - start);
            float bend =
                std::pow(2.0f, (-40.0f * env_decay(u, 0.09f) + 4.0f * std::sin(2 * Pi * (4.6f + k * 0.4f) * t)) / 1200);
            horn += Voice[k] * harmonics_next(pipes[k], bend) * env_hold(u, 0.07f, 0.4f, HornEnd - start);
        }
        horn = horn * 0.3f + resonate(bell, horn) * 1.6f + resonate(bell2, horn) * 1.3f + resonate(bell3, horn) * 0.8f;
        s[i] = horn + filter(air, noise(rng)) * 0.3f * env_hold(t, 0.05f, 0.4f, HornEnd);
    }
    saturate(s, 1.3f);
    // The crowd swells in under the horn, well below it, and outlasts it.
    Samples cheer(s.size());
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate, n = noise(rng);
        float swell = std::min(1.0f, t / 0.5f) * (t > Length - 0.9f ? (Length - t) / 0.9f : 1.0f);
        cheer[i] = (resonate(crowd, n) + resonate(crowd2, n) * 0.8f) * swell;
    }
    constexpr float CrowdBelowDb = 15;
    float k = std::pow(10.0f, (gated_rms_db(s) - CrowdBelowDb - gated_rms_db(cheer)) / 20);
    for (size_t i = 0; i < s.size(); i++) s[i] += cheer[i] * k;
    return finish(s);
}

// A glottal pulse (Rosenberg's shape) per cycle, differentiated as the lips radiate it: a voice source whose
// harmonics fall off like a real voice's.
struct Glottis {
    double phase = 0;
    float last = 0;
};

float glottis_next(Glottis& g, float pitch)
{
    constexpr float Open = 0.42f, Close = 0.16f;
    g.phase += pitch / Rate;
    g.phase -= std::floor(g.phase);
    float p = (float)g.phase, flow = 0;
    if (p < Open)
        flow = 0.5f * (1 - std::cos(Pi * p / Open));
    else if (p < Open + Close)
        flow = std::cos(Pi * (p - Open) / (2 * Close));
    float d = flow - g.last;
    g.last = flow;
    return d * 8;
}

// A hearty laugh: seven "ha"s, each breathed in with an h and voiced on an open vowel whose pitch leaps up and
// falls away, the whole laugh running down in pitch, speed and breath.
Samples laugh()
{
    struct Syllable {
        float start, length, pitch, fall, loud;
    };
    constexpr Syllable Has[] = {
        {0.00f, 0.15f, 285, 0.22f, 1.00f}, {0.19f, 0.14f, 270, 0.20f, 0.95f}, {0.36f, 0.13f, 262, 0.24f, 0.92f},
        {0.52f, 0.13f, 248, 0.22f, 0.86f}, {0.68f, 0.12f, 232, 0.26f, 0.78f}, {0.84f, 0.12f, 214, 0.25f, 0.68f},
        {1.00f, 0.26f, 200, 0.34f, 0.60f},
    };
    constexpr float Breath = 0.035f, Length = 1.42f;
    Samples s(frames(Length));
    Rng rng{606};
    Resonator f1 = resonator(760, 90), f2 = resonator(1180, 110), f3 = resonator(2550, 170), f4 = resonator(3500, 250);
    Glottis g;
    int current = -1;
    float wobble = 0;
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        int k = -1;
        for (int j = 0; j < (int)std::size(Has); j++)
            if (t >= Has[j].start && t < Has[j].start + Breath + Has[j].length) k = j;
        float n = noise(rng);
        float src = 0, vowel = 1;
        if (k >= 0) {
            const Syllable& h = Has[k];
            if (k != current) {
                current = k;
                wobble = (rng_unit(rng) - 0.5f) * 0.04f;
            }
            float u = t - h.start;
            if (u < Breath) {
                src = n * 0.35f * h.loud * std::min(1.0f, u / 0.01f);
            } else {
                float v = (u - Breath) / h.length;
                // The pitch jumps up at the onset, then falls by the syllable's fall; a little jitter keeps it human.
                float rise = v < 0.15f ? v / 0.15f : 1.0f;
                float pitch = h.pitch * (1 + wobble) * (0.9f + 0.1f * rise) * (1 - h.fall * v * v) *
                              (1 + 0.01f * noise_value(t * 180, 0, 9));
                float amp = h.loud * env_hold(v, 0.08f, 0.45f, 1.0f);
                src = glottis_next(g, pitch) * amp + n * 0.06f * amp;
                // The vowel closes a little as each syllable ends.
                vowel = 1 - 0.18f * v;
            }
        }
        retune(f1, 760 * vowel, 90);
        retune(f2, 1180 * (0.95f + 0.05f * vowel), 110);
        s[i] =
            resonate(f1, src) * 1.0f + resonate(f2, src) * 0.7f + resonate(f3, src) * 0.35f + resonate(f4, src) * 0.15f;
    }
    return finish(s);
}

// A weapon swung through the air.
Samples whoosh()
{
    constexpr float Length = 0.38f;
    Samples s(frames(Length));
    Rng rng{707};
    Resonator band = resonator(400, 300);
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate, u = t / Length;
        float centre = 350 + 1500 * std::sin(Pi * std::min(1.0f, u * 1.2f));
        retune(band, centre, centre * 0.6f);
        float amp = std::pow(std::sin(Pi * u), 2.0f);
        s[i] = resonate(band, noise(rng)) * amp;
    }
    return finish(s);
}

// A bat or axe landing: a heavy thump with a crunch.
Samples smash()
{
    Samples s(frames(0.45f));
    Rng rng{808};
    OnePole lp = lowpass(900);
    Resonator crack = resonator(2100, 700);
    float phase = 0, held = 0;
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        phase += 2 * Pi * (60 + 70 * env_decay(t, 0.025f)) / Rate;
        float n = noise(rng);
        // A held, coarse noise gives the crunch its grit.
        if (i % 9 == 0) held = noise(rng);
        s[i] = std::sin(phase) * env_decay(t, 0.11f) * 1.2f + filter(lp, n) * env_decay(t, 0.06f) * 2.5f +
               resonate(crack, n) * env_decay(t, 0.015f) * 3.0f + held * env_decay(t, 0.05f) * 0.35f;
    }
    return finish(s);
}

// Without the speech synthesiser the announcer becomes a two-note chime.
Samples chime()
{
    constexpr float Length = 0.5f;
    Samples s(frames(Length));
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        float f = t < 0.2f ? 660.0f : 880.0f;
        float u = t < 0.2f ? t : t - 0.2f;
        s[i] = (std::sin(2 * Pi * f * t) + 0.3f * std::sin(4 * Pi * f * t)) * env_decay(u, 0.12f);
    }
    return finish(s);
}

struct SoundRecipe {
    const char* words; // spoken by the announcer, or null for an effect
    Samples (*synth)();
};

// Indexed by sound code − 1, in the order of the game's sound table.
const SoundRecipe Recipes[SoundEventCount] = {
    {nullptr, knock},          {nullptr, board_thud},   {nullptr, body_check},
    {nullptr, slap},           {"Get ready!", chime},   {"Three!", chime},
    {"Two!", chime},           {"One!", chime},         {"Fight!", chime},
    {nullptr, buzzer},         {nullptr, goal_horn},    {nullptr, laugh},
    {"Lost the lead!", chime}, {"All tied up!", chime}, {"Taken the lead!", chime},
    {"Blue leads!", chime},    {"Red leads!", chime},   {"Teams tied!", chime},
    {nullptr, whoosh},         {nullptr, smash},
};

// A deep, measured announcer's voice.
constexpr const char* SpeechVoice = "en-us+m3";
constexpr const char* SpeechSpeed = "140";
constexpr const char* SpeechPitch = "35";
// A short pause between words keeps them apart (units of 10 ms).
constexpr const char* SpeechWordGap = "2";

pid_t speak_start(const char* words, const std::string& path)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    const char* args[] = {"espeak-ng",   "-v", SpeechVoice, "-s", SpeechSpeed,  "-p",  SpeechPitch, "-g",
                          SpeechWordGap, "-a", "180",       "-w", path.c_str(), words, nullptr};
    execvp(args[0], (char* const*)args);
    _exit(127);
}

bool speak_wait(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Samples resample(const Samples& in, int rate)
{
    if (rate == WavRate || in.empty()) return in;
    size_t n = (size_t)((double)in.size() * WavRate / rate);
    Samples out(n);
    for (size_t i = 0; i < n; i++) {
        double pos = (double)i * rate / WavRate;
        size_t k = (size_t)pos;
        float f = (float)(pos - k);
        float a = in[std::min(k, in.size() - 1)], b = in[std::min(k + 1, in.size() - 1)];
        out[i] = a + (b - a) * f;
    }
    return out;
}

// Trims the silence around the words and adds the echo of a big hall, faint and dark: strong early echoes
// would blur the consonants that make the words clear.
Samples announce(const Samples& raw)
{
    float top = 0;
    for (float v : raw) top = std::max(top, std::fabs(v));
    if (top <= 0) return {};
    float gate = top * 0.02f;
    size_t first = 0, last = raw.size();
    while (first < raw.size() && std::fabs(raw[first]) < gate) first++;
    while (last > first && std::fabs(raw[last - 1]) < gate) last--;
    first = first > (size_t)frames(0.01f) ? first - frames(0.01f) : 0;
    Samples dry(raw.begin() + first, raw.begin() + last);
    constexpr struct {
        float delay, gain;
    } Echoes[] = {{0.061f, 0.13f}, {0.109f, 0.09f}, {0.163f, 0.065f}, {0.239f, 0.045f}, {0.331f, 0.03f}};
    Samples wet(dry.size() + frames(0.45f), 0.0f);
    for (size_t i = 0; i < dry.size(); i++) wet[i] += dry[i];
    OnePole lp = lowpass(1800);
    Samples soft(dry.size());
    for (size_t i = 0; i < dry.size(); i++) soft[i] = filter(lp, dry[i]);
    for (const auto& e : Echoes) {
        size_t d = (size_t)frames(e.delay);
        for (size_t i = 0; i < soft.size(); i++) wet[i + d] += soft[i] * e.gain;
    }
    // A gentle fade into the hall's tail.
    size_t tail = frames(0.3f);
    for (size_t i = 0; i < tail && i < wet.size(); i++) wet[wet.size() - 1 - i] *= (float)i / tail;
    return finish(wet);
}

} // namespace

bool sounds_write(const std::string& outdir)
{
    // Every phrase is spoken at once, each into its own temporary file, then collected in table order.
    pid_t speakers[SoundEventCount];
    std::string temps[SoundEventCount];
    for (int i = 0; i < SoundEventCount; i++) {
        speakers[i] = -1;
        if (!Recipes[i].words) continue;
        temps[i] = outdir + "/sounds/.speech-" + std::to_string(i + 1) + ".wav";
        speakers[i] = speak_start(Recipes[i].words, temps[i]);
    }
    bool ok = true, warned = false;
    for (int i = 0; i < SoundEventCount; i++) {
        Samples s;
        if (Recipes[i].words) {
            Samples raw;
            int rate = 0;
            if (speak_wait(speakers[i]) && wav_read(temps[i], raw, rate)) s = announce(resample(raw, rate));
            unlink(temps[i].c_str());
            if (s.empty() && !warned) {
                fprintf(stderr, "skarvel-assets: espeak-ng did not speak; the announcer's words are chimes\n");
                warned = true;
            }
        }
        if (s.empty()) s = Recipes[i].synth();
        s = level(s);
        std::string path = outdir + "/" + SoundFiles[i];
        if (!wav_write(path, s)) {
            fprintf(stderr, "skarvel-assets: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}
