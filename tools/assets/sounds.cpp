// The game's sounds: effects synthesised from noise, resonators and envelopes, and the announcer's words
// spoken by espeak-ng, trimmed, levelled and given an arena's echo.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>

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

// Softens the ends so nothing clicks, keeping the attack sharp, then scales to the given peak.
Samples finish(Samples s, float peak)
{
    int in = std::min((int)s.size() / 2, frames(0.0005f)), out = std::min((int)s.size() / 2, frames(0.004f));
    for (int i = 0; i < in; i++) s[i] *= (float)i / in;
    for (int i = 0; i < out; i++) s[s.size() - 1 - i] *= (float)i / out;
    float top = 0;
    for (float v : s) top = std::max(top, std::fabs(v));
    if (top > 0)
        for (float& v : s) v *= peak / top;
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
    return finish(s, 0.8f);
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
    return finish(s, 0.9f);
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
    return finish(s, 0.85f);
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
    return finish(s, 0.9f);
}

// The period-end buzzer: a harsh, steady tone.
Samples buzzer()
{
    constexpr float Length = 1.5f;
    Samples s(frames(Length));
    OnePole lp = lowpass(3200);
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        float saw = 0;
        for (float f : {148.0f, 222.0f}) saw += 2 * (t * f - std::floor(t * f + 0.5f));
        float v = std::tanh(saw * 2.5f);
        s[i] = filter(lp, v) * env_hold(t, 0.01f, 0.06f, Length);
    }
    // Nearly square, so a lower peak than the others keeps it as loud as they sound.
    return finish(s, 0.45f);
}

// The goal horn over a cheering crowd.
Samples goal_horn()
{
    constexpr float Length = 3.0f, HornEnd = 2.4f;
    Samples s(frames(Length));
    Rng rng{505};
    OnePole lp = lowpass(1400), lp2 = lowpass(1400);
    Resonator crowd = resonator(1100, 1400), crowd2 = resonator(500, 500);
    constexpr float Chord[3] = {116.5f, 146.8f, 174.6f};
    float phase[3] = {0, 0, 0};
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        // The horn slides up to pitch as its air builds, with a slow waver.
        float bend = 0.94f + 0.06f * (1 - env_decay(t, 0.08f)) + 0.003f * std::sin(2 * Pi * 5.2f * t);
        float horn = 0;
        for (int k = 0; k < 3; k++) {
            phase[k] += Chord[k] * bend / Rate;
            phase[k] -= std::floor(phase[k]);
            horn += 2 * phase[k] - 1;
        }
        horn = filter(lp2, filter(lp, std::tanh(horn * 1.5f))) * env_hold(t, 0.06f, 0.35f, HornEnd);
        float n = noise(rng);
        float swell = std::min(1.0f, t / 0.4f) * (t > Length - 0.8f ? (Length - t) / 0.8f : 1.0f);
        float cheer = (resonate(crowd, n) + resonate(crowd2, n) * 0.8f) * swell * 0.5f;
        s[i] = horn + cheer;
    }
    return finish(s, 0.85f);
}

// Vowel formants for a laugh's "ha".
Samples laugh()
{
    constexpr int Syllables = 6;
    constexpr float Step = 0.17f, Voiced = 0.11f;
    Samples s(frames(Syllables * Step + 0.2f));
    Rng rng{606};
    Resonator f1 = resonator(780, 110), f2 = resonator(1220, 130), f3 = resonator(2600, 200);
    float phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        float t = i / Rate;
        int syl = std::min(Syllables - 1, (int)(t / Step));
        float u = t - syl * Step;
        // Each "ha" starts with breath, then voice; the pitch falls over the laugh and within each syllable.
        float pitch = 250 - syl * 14 - u * 180;
        phase += pitch / Rate;
        phase -= std::floor(phase);
        float pulse = phase < 0.12f ? 1.0f : 0.0f;
        float n = noise(rng);
        float breath = u < 0.03f ? n * 0.5f * (u / 0.03f) : n * 0.08f;
        float voice = u > 0.025f && u < Voiced ? pulse * env_hold(u - 0.025f, 0.01f, 0.03f, Voiced - 0.025f) : 0;
        float src = u < Voiced + 0.02f ? voice + breath : 0;
        s[i] = resonate(f1, src) * 1.0f + resonate(f2, src) * 0.6f + resonate(f3, src) * 0.25f;
    }
    return finish(s, 0.8f);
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
    return finish(s, 0.7f);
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
    return finish(s, 0.95f);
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
    return finish(s, 0.6f);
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
constexpr const char* SpeechSpeed = "135";
constexpr const char* SpeechPitch = "32";

pid_t speak_start(const char* words, const std::string& path)
{
    pid_t pid = fork();
    if (pid != 0) return pid;
    const char* args[] = {"espeak-ng", "-v",  SpeechVoice, "-s",         SpeechSpeed, "-p",   SpeechPitch,
                          "-a",        "180", "-w",        path.c_str(), words,       nullptr};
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

// Trims the silence around the words, levels them and adds the echo of a big hall.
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
    } Echoes[] = {{0.043f, 0.30f}, {0.089f, 0.22f}, {0.137f, 0.16f}, {0.211f, 0.11f}, {0.293f, 0.07f}};
    Samples wet(dry.size() + frames(0.45f), 0.0f);
    for (size_t i = 0; i < dry.size(); i++) wet[i] += dry[i];
    OnePole lp = lowpass(2500);
    Samples soft(dry.size());
    for (size_t i = 0; i < dry.size(); i++) soft[i] = filter(lp, dry[i]);
    for (const auto& e : Echoes) {
        size_t d = (size_t)frames(e.delay);
        for (size_t i = 0; i < soft.size(); i++) wet[i + d] += soft[i] * e.gain;
    }
    // A gentle fade into the hall's tail.
    size_t tail = frames(0.3f);
    for (size_t i = 0; i < tail && i < wet.size(); i++) wet[wet.size() - 1 - i] *= (float)i / tail;
    return finish(wet, 0.9f);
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
        std::string path = outdir + "/" + SoundFiles[i];
        if (!wav_write(path, s)) {
            fprintf(stderr, "skarvel-assets: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}
