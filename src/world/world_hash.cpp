// The world's hash: every field by value, in a fixed order, so padding, the compiler and the drawing path
// cannot change it.
#include <cstring>

#include "world/world.h"

namespace {

// 64-bit words folded through a 128-bit multiply: fast, and every input bit reaches every output bit.
struct Hasher {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    void word(uint64_t w)
    {
        unsigned __int128 m = (unsigned __int128)(h ^ w) * 0xD6E8FEB86659FD93ull;
        h = (uint64_t)m ^ (uint64_t)(m >> 64);
    }
    void i(int64_t v) { word((uint64_t)v); }
    void d(double v)
    {
        uint64_t bits;
        memcpy(&bits, &v, sizeof bits);
        word(bits);
    }
    void bytes(const void* p, size_t n)
    {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        for (size_t k = 0; k < n; k += 8) {
            uint64_t w = 0;
            for (size_t j = 0; j < 8 && k + j < n; j++) w |= (uint64_t)b[k + j] << (8 * j);
            word(w);
        }
        word(n);
    }
};

void add(Hasher& x, const Player& p)
{
    x.bytes(p.name_a, sizeof p.name_a);
    x.bytes(p.name_b, sizeof p.name_b);
    x.bytes(p.nick, sizeof p.nick);
    for (double v : {p.x, p.y, p.vx, p.vy, p.heading, p.stride_phase}) x.d(v);
    for (int32_t v : {p.input_bits, p.position_code, p.health, (int32_t)p.puck_control, p.sound_event, p.baseball_ms,
                      p.axe_ms, p.mirror_ms, p.network_ms, p.invisibility_ms, p.baseball_swing_ms, p.axe_swing_ms})
        x.i(v);
}

void add(Hasher& x, const Puck& p)
{
    for (double v : {p.x, p.y, p.vx, p.vy}) x.d(v);
    for (int32_t v : {p.sound_event, p.last_holder, p.last_toucher}) x.i(v);
}

void add(Hasher& x, const PowerUpSpawner& s)
{
    x.i(s.countdown_ms);
    x.i(s.list.count);
    for (const PowerUp& u : s.list.items) {
        x.i(u.x);
        x.i(u.y);
        x.i(u.kind);
    }
}

void add(Hasher& x, const MatchState& m)
{
    // last_count is this machine's counter reading, not the match.
    for (int32_t v : {m.frame_ms, m.fps, m.clock_ms, m.period, m.phase_timer, m.player_count, m.host_max_players,
                      m.was_tied, m.blue_goals, m.red_goals, m.local_player, m.sound_event, m.mirror_flags,
                      m.gravity_left_ms, m.gravity_right_ms, m.network_flags, m.blood_x, m.blood_y, m.blood_pending})
        x.i(v);
    x.d(m.blood_angle);
}

void add(Hasher& x, const LinkExtras& e)
{
    for (int64_t v : {(int64_t)e.phase_timer, (int64_t)e.last_scorer, (int64_t)e.baseball_ms, (int64_t)e.axe_ms,
                      (int64_t)e.mirror_ms, (int64_t)e.network_ms, (int64_t)e.invisibility_ms,
                      (int64_t)e.gravity_left_ms, (int64_t)e.gravity_right_ms, (int64_t)e.mirror_left_ms,
                      (int64_t)e.bot_flags, (int64_t)e.sequence})
        x.i(v);
    // Only a paused world adds its pause, so the hash of every unpaused one stays what it was.
    if (e.pause != PauseOff) {
        x.i(e.pause);
        x.i(e.paused_by);
    }
}

} // namespace

uint64_t world_hash(const World& w)
{
    Hasher x;
    for (const Player& p : w.players) add(x, p);
    for (const Puck& p : w.pucks) add(x, p);
    add(x, w.spawner);
    add(x, w.match);
    add(x, w.extras);
    x.i(w.frame_sound);
    x.i(w.rand_state);
    x.i(w.messages.next);
    for (int32_t life : w.messages.life_ms) x.i(life);
    // A living slot's text up to its end: a spent slot, and what lies past the end, are left over from older
    // messages and change nothing to come.
    for (int k = 0; k < MessageSlots; k++) {
        if (w.messages.life_ms[k] > 0) x.bytes(w.messages.text[k], strnlen(w.messages.text[k], MessageTextSize));
    }
    x.i((int64_t)w.outbox.texts.size());
    for (const std::string& t : w.outbox.texts) x.bytes(t.data(), t.size());
    // The settings the match runs by; the rest (names, window, folders) is this machine's.
    for (int32_t v : {w.config.max_players, w.config.clock_step, w.config.bots}) x.i(v);
    for (const Command& c : w.commands) x.word((uint64_t)c.bits | (uint64_t)c.taunt << 8 | (uint64_t)c.cont << 16 |
                                               (uint64_t)c.start << 24);
    return x.h;
}
