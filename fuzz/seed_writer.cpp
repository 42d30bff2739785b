// Writes the datagram fuzzers' seeds that need the real encoders: full sixteen-player lobbies and slot
// lists, and snapshots of a ticking match. Usage: fuzz_seed_writer FOLDER (one subfolder per target).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "match/match.h"
#include "net/wire.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Builds seed inputs in memory and writes each to FOLDER/target/name. A datagram seed is a run of
// prefix bytes followed by records, which the real encoders fill through one reused buffer and
// `encoded` copies out; a WAV seed is the plain bytes of a sound file. The client seeds encode
// from the shared g_world, so `seat_full_lobby` has to run before their encoders. `main` builds
// and writes the seeds one after another and stops at the first that fails.
struct Seed {
    std::vector<uint8_t> bytes;

    void prefix(uint8_t b) { bytes.push_back(b); }
    // Appends one record: the sender, the length as two bytes with the low one first, then the
    // data. A length of 4096 is stored as 0x00 0x10. Only sixteen bits of length are kept, so
    // `len` must stay below 65536; with 0 the record is just its three header bytes.
    void record(int sender, const uint8_t* data, int len)
    {
        bytes.push_back((uint8_t)sender);
        bytes.push_back((uint8_t)(len & 0xFF));
        bytes.push_back((uint8_t)(len >> 8));
        bytes.insert(bytes.end(), data, data + len);
    }
    void record(int sender, const std::vector<uint8_t>& data) { record(sender, data.data(), (int)data.size()); }
};

bool write_seed(const std::string& folder, const char* target, const char* name, const Seed& seed)
{
    std::string dir = folder + "/" + target;
    // The results are ignored because a folder that already exists is fine; one that could not be
    // made shows up when fopen fails. Only the last level of FOLDER is created, so its parent must
    // exist.
    mkdir(folder.c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) == seed.bytes.size();
    // fclose stands first so that the file is closed even after a short write, and its result
    // counts because buffered bytes may reach the disk only here.
    return fclose(f) == 0 && ok;
}

// Sixteen players with names as long as the wire carries.
void seat_full_lobby()
{
    world_reset();
    g_world.match.player_count = MaxPlayers;
    for (int s = 0; s < MaxPlayers; s++) {
        // Each pattern gives fifteen characters, sixteen bytes with the NUL: slot 7 becomes
        // "Alexandrina0007".
        text_format(g_world.players[s].name_a, sizeof g_world.players[s].name_a, "Alexandrina%04d", s);
        text_format(g_world.players[s].name_b, sizeof g_world.players[s].name_b, "Wolkonskaja%04d", s);
        text_format(g_world.players[s].nick, sizeof g_world.players[s].nick, "Skater_number%02d", s);
        g_world.players[s].position_code = s;
    }
}

// Copies an encoder's output, so the caller can use the same buffer for the next message. A length
// of zero or less gives an empty vector, which turns into a record without data.
std::vector<uint8_t> encoded(int len, const uint8_t* buffer)
{
    return std::vector<uint8_t>(buffer, buffer + (len > 0 ? len : 0));
}

Seed host_lobby_full()
{
    uint8_t b[ClientBufferSize];
    Seed seed;
    seed.prefix(MaxPlayers - 1); // sixteen slots
    for (int s = 1; s < MaxPlayers; s++) {
        char name[16];
        // Six letters and nine digits make fifteen characters, which with the NUL fill `name`
        // exactly.
        text_format(name, sizeof name, "Player%09d", s);
        seed.record(s, encoded(join_encode(b, sizeof b, name, "Surname_longest", "Nickname_fifteen"), b));
    }
    uint8_t host_code = 0;
    seed.record(0xFF, &host_code, 1);
    // Each player asks for the code equal to his slot, so no two of these requests collide; the
    // clash comes from the extra request after the loop.
    for (int s = 1; s < MaxPlayers; s++) seed.record(s, encoded(position_choice_encode(b, sizeof b, s, s), b));
    seed.record(2, encoded(position_choice_encode(b, sizeof b, 2, 1), b)); // taken: left without one
    seed.record(0xFE, b, 0);
    return seed;
}

// A join whose type byte is right but which runs on to 4096 bytes of filler, built by hand instead
// of by `join_encode`.
Seed host_lobby_oversized()
{
    Seed seed;
    seed.prefix(3);
    std::vector<uint8_t> join(4096, 'x');
    join[0] = WireJoin;
    seed.record(1, join);
    return seed;
}

Seed host_game_match()
{
    uint8_t b[ClientBufferSize];
    Seed seed;
    seed.prefix(MaxPlayers - 2); // sixteen players
    uint8_t frame = 100;
    for (int f = 0; f < 80; f++) {
        for (int s = 1; s < MaxPlayers; s++) {
            // Every sender shoots to the left once in four frames and otherwise keeps to the keys
            // of his odd or even slot. In frame 0 slot 4 shoots, slot 1 holds right and up, and
            // slot 2 swings and holds down.
            int bits =
                (f + s) % 4 == 0 ? InputShoot | InputLeft : (s % 2 ? InputRight | InputUp : InputSwing | InputDown);
            seed.record(s, encoded(input_encode(b, sizeof b, s, bits), b));
        }
        if (f == 30) seed.record(3, encoded(taunt_encode(b, sizeof b, 12), b));
        seed.record(0xFD, &frame, 1);
    }
    seed.record(5, encoded(leave_encode(b, sizeof b, 5), b));
    // One more frame record follows the leave, so the seed does not end on the departure itself.
    seed.record(0xFD, &frame, 1);
    return seed;
}

// The three lists describe the same sixteen players; only the leading placement byte differs
// between the seeds made here.
Seed client_lobby_lists(uint8_t placement)
{
    uint8_t b[ClientBufferSize];
    Seed seed;
    seed.prefix(placement);
    seat_full_lobby();
    seed.record(0, encoded(lobby_list_encode(b, sizeof b, MaxPlayers, MaxPlayers, g_world.players), b));
    seed.record(0, encoded(slot_list_encode(b, sizeof b, MaxPlayers, 7, g_world.players), b));
    seed.record(0, encoded(position_list_encode(b, sizeof b, MaxPlayers, g_world.players), b));
    return seed;
}

// Snapshots of a sixteen-player match in live play with power-ups on the ice, their timers running and
// blood on the ice.
Seed client_game_match()
{
    uint8_t b[ClientBufferSize];
    Seed seed;
    seed.prefix(MaxPlayers);
    seed.prefix(6); // slot 7
    seat_full_lobby();
    // The defaults and the mode are set after `seat_full_lobby`, because that resets the world.
    config_defaults();
    g_world.config.sound_on = 0;
    messages_reset();
    g_world.mode.is_host = 1;
    match_init();
    // Set again after `match_init`, so that the face-off placement and the ticks work with sixteen
    // players whatever the start of the match leaves there.
    g_world.match.player_count = MaxPlayers;
    faceoff_place();
    for (int f = 0; f < 120; f++) {
        // Neighbouring slots hold different keys and swap them every ten frames: slot 0 starts
        // with up and swing while slot 1 holds right, and at frame 10 they change over.
        for (int s = 0; s < MaxPlayers; s++)
            g_world.players[s].input_bits = (f / 10 + s) % 2 ? InputRight : InputUp | InputSwing;
        g_world.match.frame_ms = 100;
        match_tick();
        // The timers are set after the tick and before the snapshot of the same frame, so the
        // snapshot at frame 60 is encoded from exactly these values.
        if (f == 60) {
            g_world.players[2].baseball_ms = 4000;
            g_world.players[2].baseball_swing_ms = 120;
            g_world.players[9].axe_ms = 3000;
            g_world.players[9].axe_swing_ms = 80;
            g_world.players[11].invisibility_ms = 5000;
        }
        // Frames 0, 20, 40, 60, 80 and 100 give six snapshots, three from before the timers are
        // set and three with them.
        if (f % 20 == 0) {
            seed.record(0, encoded(snapshot_encode(b, sizeof b, g_world.players, MaxPlayers, g_world.pucks[0], g_world.frame_sound,
                                                   g_world.match, g_world.spawner.list),
                                   b));
            seed.record(0xFD, b, 0); // the client's frame
        }
    }
    seed.record(0, encoded(announcement_encode(b, sizeof b, "Skater_number07 takes the baseball bat"), b));
    std::vector<uint8_t> big(4096, 0x7F);
    big[0] = WireSnapshot;
    seed.record(0, big);
    return seed;
}

// Appends the low `bytes` bytes of the value, lowest first: 0x0102 in two bytes becomes 02 01.
// `bytes` may be at most 4, since a shift by 32 or more is undefined for this type.
void put_le(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++) out.push_back((uint8_t)(value >> (8 * i)));
}

// A short tone as a WAV file in the given format (1 PCM, 3 float, 7 mu-law).
Seed wav_tone(int format, int channels, int rate, int bits, int frames)
{
    int block = channels * bits / 8;
    std::vector<uint8_t> samples;
    for (int i = 0; i < frames * channels; i++) {
        // Runs from -100 to 99: the first samples are -100, -63 and -26, and sample 6 wraps to
        // -78.
        int v = (i * 37) % 200 - 100; // a sawtooth
        if (format == 3) {
            float f = v / 128.0f;
            uint32_t u;
            memcpy(&u, &f, sizeof u);
            // Float samples take four bytes whatever `bits` says, so format 3 must be called with
            // 32 bits for the header to agree.
            put_le(samples, u, 4);
        } else if (bits == 8) {
            // 8-bit PCM is unsigned around 128, so -100 is stored as 28; for mu-law the low byte
            // of the value is taken as the code itself.
            samples.push_back((uint8_t)(format == 7 ? v & 0xFF : v + 128));
        } else {
            // Scales the value to the sample width: -100 becomes -25600 in 16 bits. It multiplies
            // because v may be negative, and the cast keeps the two's complement bytes that
            // `put_le` cuts to length.
            put_le(samples, (uint32_t)(v * (1 << (bits - 8))), bits / 8);
        }
    }
    Seed seed;
    std::vector<uint8_t>& w = seed.bytes;
    w.insert(w.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first eight bytes: 4 for WAVE, 24 for the format chunk and
    // 8 for the data header make 36, plus the samples.
    put_le(w, (uint32_t)(36 + samples.size()), 4);
    w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(w, 16, 4);
    put_le(w, (uint32_t)format, 2);
    put_le(w, (uint32_t)channels, 2);
    put_le(w, (uint32_t)rate, 4);
    // Bytes per second: 44100 Hz in 16-bit stereo has blocks of 4 bytes and gives 176400.
    put_le(w, (uint32_t)(rate * block), 4);
    put_le(w, (uint32_t)block, 2);
    put_le(w, (uint32_t)bits, 2);
    w.insert(w.end(), {'d', 'a', 't', 'a'});
    put_le(w, (uint32_t)samples.size(), 4);
    w.insert(w.end(), samples.begin(), samples.end());
    return seed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seed_writer FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    // The && chain builds a seed only once the one before it is written; after a failure the
    // earlier files stay in place and the exit code is 1.
    bool ok = write_seed(folder, "host_lobby", "full", host_lobby_full()) &&
              write_seed(folder, "host_lobby", "oversized", host_lobby_oversized()) &&
              write_seed(folder, "host_game", "match", host_game_match()) &&
              write_seed(folder, "client_lobby", "fresh", client_lobby_lists(0xFF)) &&
              write_seed(folder, "client_lobby", "seated", client_lobby_lists(6)) &&
              write_seed(folder, "client_game", "match", client_game_match()) &&
              write_seed(folder, "wav", "pcm8_mono_11025", wav_tone(1, 1, 11025, 8, 300)) &&
              write_seed(folder, "wav", "pcm16_mono_22050", wav_tone(1, 1, 22050, 16, 300)) &&
              write_seed(folder, "wav", "pcm16_stereo_44100", wav_tone(1, 2, 44100, 16, 300)) &&
              write_seed(folder, "wav", "pcm24_mono_48000", wav_tone(1, 1, 48000, 24, 200)) &&
              write_seed(folder, "wav", "float_stereo_8000", wav_tone(3, 2, 8000, 32, 200)) &&
              write_seed(folder, "wav", "mulaw_mono_8000", wav_tone(7, 1, 8000, 8, 300));
    if (!ok) fprintf(stderr, "fuzz_seed_writer: cannot write into %s\n", argv[1]);
    return ok ? 0 : 1;
}
