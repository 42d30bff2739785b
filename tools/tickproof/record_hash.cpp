// The record hash, field by field: padding bytes hold whatever the compiler left and must not count.
#include "record_hash.h"

#include <cstdio>

#include "world/messages.h"
#include "world/outbox.h"
#include "world/world.h"

// The layouts the hash below was written for: a new field changes a size and must be hashed too.
static_assert(sizeof(Player) == 176);
static_assert(sizeof(Puck) == 48);
static_assert(sizeof(MatchState) == 96);
static_assert(sizeof(LinkExtras) == 48);
static_assert(sizeof(PowerUp) == 12);
static_assert(sizeof(PowerUpSpawner) == 4 + 4 + MaxPowerUps * sizeof(PowerUp));
static_assert(sizeof(MessageRing) == 4 + 4 * MessageSlots + MessageSlots * MessageTextSize);

namespace {

// Keeps a negative value from sign-extending when it is widened to a 64-bit word: -1 enters as
// 0x00000000FFFFFFFF.
uint32_t u32(int32_t v)
{
    return (uint32_t)v;
}

// The order and pairing of the calls are part of the hash, so hashes compare only between builds
// that feed the fields alike.
void hash_player(HashChain& c, const Player& p)
{
    c.bytes(p.name_a, sizeof p.name_a);
    c.bytes(p.name_b, sizeof p.name_b);
    c.bytes(p.nick, sizeof p.nick);
    // Reals go in as bit patterns, so 0.0 and -0.0 hash differently although they compare equal.
    c.real(p.x);
    c.real(p.y);
    c.real(p.vx);
    c.real(p.vy);
    c.real(p.heading);
    c.real(p.stride_phase);
    c.pair(u32(p.input_bits), u32(p.position_code));
    // The cast keeps the low 16 bits, zero-extended: a puck_control of -1 enters as 0xFFFF.
    c.pair(u32(p.health), (uint16_t)p.puck_control);
    c.pair(u32(p.sound_event), u32(p.baseball_ms));
    c.pair(u32(p.axe_ms), u32(p.mirror_ms));
    c.pair(u32(p.network_ms), u32(p.invisibility_ms));
    c.pair(u32(p.baseball_swing_ms), u32(p.axe_swing_ms));
}

void hash_puck(HashChain& c, const Puck& k)
{
    c.real(k.x);
    c.real(k.y);
    c.real(k.vx);
    c.real(k.vy);
    c.pair(u32(k.sound_event), u32(k.last_holder));
    c.word(u32(k.last_toucher));
}

void hash_match(HashChain& c, const MatchState& m)
{
    c.word((uint64_t)m.last_count);
    c.pair(u32(m.frame_ms), u32(m.fps));
    c.pair(u32(m.clock_ms), u32(m.period));
    c.pair(u32(m.phase_timer), u32(m.player_count));
    c.pair(u32(m.host_max_players), u32(m.was_tied));
    c.pair(u32(m.blue_goals), u32(m.red_goals));
    c.pair(u32(m.local_player), u32(m.sound_event));
    c.pair(u32(m.mirror_flags), u32(m.gravity_left_ms));
    c.pair(u32(m.gravity_right_ms), u32(m.network_flags));
    c.pair(u32(m.blood_x), u32(m.blood_y));
    c.real(m.blood_angle);
    c.word(u32(m.blood_pending));
}

void hash_spawner(HashChain& c, const PowerUpSpawner& s)
{
    c.pair(u32(s.countdown_ms), u32(s.list.count));
    // Which slots hold an item, then each item: a list whose count and items disagree shows too.
    for (int k = 0; k < MaxPowerUps; k++) {
        if (k >= s.list.count) {
            c.word(0);
            continue;
        }
        const PowerUp* item = &s.list.items[k];
        c.pair(u32(item->x), u32(item->y));
        c.word(0x100u | item->kind);
    }
}

void hash_extras(HashChain& c, const LinkExtras& e)
{
    c.pair(u32(e.phase_timer), u32(e.last_scorer));
    c.pair(u32(e.baseball_ms), u32(e.axe_ms));
    c.pair(u32(e.mirror_ms), u32(e.network_ms));
    c.pair(u32(e.invisibility_ms), u32(e.gravity_left_ms));
    c.pair(u32(e.gravity_right_ms), u32(e.mirror_left_ms));
    c.pair(e.bot_flags, e.sequence);
}

void hash_messages(HashChain& c, const MessageRing& r)
{
    c.word(u32(r.next));
    // Two slots share a word, so MessageSlots has to be even: the last step also reads life_ms[s +
    // 1].
    for (int s = 0; s < MessageSlots; s += 2) c.pair(u32(r.life_ms[s]), u32(r.life_ms[s + 1]));
    // The whole cells, bytes past the terminator too: they are record bytes like any other.
    c.bytes(r.text, sizeof r.text);
}

} // namespace

void hash_records(HashChain& c, size_t outbox_from)
{
    for (const Player& p : g_world.players) hash_player(c, p);
    for (const Puck& k : g_world.pucks) hash_puck(c, k);
    hash_match(c, g_world.match);
    hash_spawner(c, g_world.spawner);
    c.pair(g_world.rand_state, u32(g_world.frame_sound));
    hash_extras(c, g_world.extras);
    hash_messages(c, g_world.messages);
    const auto& texts = g_world.outbox.texts;
    c.word(texts.size());
    for (size_t k = outbox_from; k < texts.size(); k++) c.bytes(texts[k].data(), texts[k].size());
}

int record_regions(RecordRegion out[MaxRecordRegions])
{
    int n = 0;
    auto add = [&](const char* name, int index, void* data, size_t size) {
        RecordRegion& r = out[n++];
        if (index < 0)
            snprintf(r.name, sizeof r.name, "%s", name);
        else
            snprintf(r.name, sizeof r.name, "%s[%d]", name, index);
        r.data = data;
        r.size = size;
    };
    for (int k = 0; k < MaxPlayers; k++) add("g_world.players", k, &g_world.players[k], sizeof(Player));
    for (int k = 0; k < MaxPucks; k++) add("g_world.pucks", k, &g_world.pucks[k], sizeof(Puck));
    add("g_world.match", -1, &g_world.match, sizeof g_world.match);
    add("g_world.spawner.countdown_ms", -1, &g_world.spawner.countdown_ms, sizeof g_world.spawner.countdown_ms);
    add("g_world.spawner.list.count", -1, &g_world.spawner.list.count, sizeof g_world.spawner.list.count);
    for (int k = 0; k < MaxPowerUps; k++)
        if (k < g_world.spawner.list.count)
            add("g_world.spawner.list.items", k, &g_world.spawner.list.items[k], sizeof(PowerUp));
    add("g_world.rand_state", -1, &g_world.rand_state, sizeof g_world.rand_state);
    add("g_world.frame_sound", -1, &g_world.frame_sound, sizeof g_world.frame_sound);
    add("g_world.extras", -1, &g_world.extras, sizeof g_world.extras);
    add("g_world.messages", -1, &g_world.messages, sizeof g_world.messages);
    return n;
}
