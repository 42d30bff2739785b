// Encoding and decoding of every message; nothing here touches a socket or a global.
#include "net/wire.h"

#include <cstring>

#include "world/text.h"

// Keeps three of the five columns of each message list and drops the lobby and match ones, so both
// tables below follow the lists without a second copy of the lengths.
#define SKARVEL_WIRE_ROW(type, plain_length, shape, lobby, match) {type, plain_length, shape},
static constexpr WireRow ToHost[] = {SKARVEL_WIRE_TO_HOST(SKARVEL_WIRE_ROW)};
static constexpr WireRow ToClient[] = {SKARVEL_WIRE_TO_CLIENT(SKARVEL_WIRE_ROW)};
#undef SKARVEL_WIRE_ROW

// short_decode reads a short message's slot (or sound) and at most one value after it.
static constexpr bool short_rows_sound()
{
    // Only messages to the host are checked, because short_decode looks its row up in that table
    // alone.
    for (const WireRow& r : ToHost)
        if (r.shape == WireShort && (r.plain_length < 2 || r.plain_length > 3)) return false;
    return true;
}
// The build stops on a bad row: short_decode tests only len against plain_length before it reads
// in[1], so a short message of one byte would let it read past the end.
static_assert(short_rows_sound());

// short_encode and short_decode take a null row as an unknown type and give up on the message.
const WireRow* wire_to_host(uint8_t type)
{
    return wire_row_of(ToHost, type);
}

// seat_decode and refusal_decode use the row without a null test, so WireSeat and WireRefusal must
// keep their rows in the client list.
const WireRow* wire_to_client(uint8_t type)
{
    return wire_row_of(ToClient, type);
}

// Cuts toward zero. The test is written negated so that NaN, which fails both comparisons, also
// ends as INT32_MIN; converting such a value to int32_t directly would be undefined behaviour.
int32_t wire_trunc(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
    return (int32_t)v;
}

// Low byte first, with negative values sent as 0. 300 becomes 44, 1.
void put_i16(uint8_t* out, int32_t value)
{
    if (value < 0) value = 0;
    out[0] = (uint8_t)(value & 0xFF);
    out[1] = (uint8_t)((value / 256) & 0xFF);
}

// Only the high byte carries the sign: 44, 1 gives 44 + 256 = 300, and 255, 255 gives 255 - 256 =
// -1.
int32_t get_i16(const uint8_t* in)
{
    return (int32_t)in[0] + (int32_t)(int8_t)in[1] * 256;
}

// Keeps the low 16 bits as a signed number, so values beyond that range wrap: 40000.0 becomes
// -25536. NaN arrives as INT32_MIN, whose low 16 bits are 0. A negative result then goes out as 0
// through put_i16.
int32_t coordinate_to_wire(double v)
{
    return (int16_t)(uint16_t)((uint32_t)wire_trunc(v) & 0xFFFF);
}

// The scaled angle wraps at 256 steps instead of being clamped: 300 steps and 44 steps give the
// same byte, and -1 step gives 255.
uint8_t angle_to_byte(double angle)
{
    return (uint8_t)((uint32_t)wire_trunc(angle * AngleToWire) & 0xFF);
}

// The byte is read as signed, so 255 is one step below zero and results run from -128 to 127
// steps.
double angle_from_byte(uint8_t b)
{
    return (int8_t)b * AngleFromWire;
}

// Sends whole seconds, low byte first; the milliseconds are dropped. 300500 ms is 300 seconds,
// sent as 44 and 1, which clock_from_wire reads back as 300000.
void clock_to_wire(uint8_t* out, int32_t clock_ms)
{
    // A goal in the clock's last millisecond leaves it below zero; the wire has no sign for it.
    uint32_t c = clock_ms < 0 ? 0u : (uint32_t)clock_ms;
    out[0] = (uint8_t)((c / 1000) & 0xFF);
    out[1] = (uint8_t)((c / 256000) & 0xFF);
}

int32_t clock_from_wire(const uint8_t* in)
{
    return ((int32_t)in[0] + 256 * (int32_t)in[1]) * 1000;
}

// One step is 40 health and the remainder is lost: 1010 / 40 is 25, which comes back as 1000. The
// reader takes the byte as signed, so 127 steps, or 5080, is the highest value that survives the
// trip.
uint8_t health_to_byte(int32_t health)
{
    return (uint8_t)((uint32_t)(health / 40) & 0xFF);
}

int32_t health_from_byte(uint8_t b)
{
    return (int8_t)b * 40;
}

// Only the time above SwingShownFromMs is sent, which makes the trip exact for 1 to 255 ms above
// it. At or below the threshold the byte is 0, and swing_from_byte turns that into the threshold
// itself.
uint8_t swing_to_byte(int32_t swing_ms)
{
    return swing_ms > SwingShownFromMs ? (uint8_t)((uint32_t)(swing_ms - SwingShownFromMs) & 0xFF) : 0;
}

int32_t swing_from_byte(uint8_t b)
{
    return (int32_t)b + SwingShownFromMs;
}

// Appends to a fixed buffer; once something does not fit the message is void.
struct Writer {
    // len never passes cap, and full is never cleared. A shorter piece may still be written after
    // one that did not fit, so the bytes mean nothing until finish has been asked.
    uint8_t* out;
    int cap;
    int len;
    bool full;
};

// Keeps the low byte, so -1 goes out as 255 and get_s8 reads it back as -1.
static void put_byte(Writer& w, int32_t v)
{
    if (w.len >= w.cap) {
        w.full = true;
        return;
    }
    w.out[w.len++] = (uint8_t)((uint32_t)v & 0xFF);
}

// Room for both bytes is checked before either is written, so a number is never split at the end
// of the buffer.
static void put_i16(Writer& w, int32_t v)
{
    if (w.len + 2 > w.cap) {
        w.full = true;
        return;
    }
    put_i16(w.out + w.len, v);
    w.len += 2;
}

// Cuts the text at max_chars and adds a NUL. The count is tested before s[n] is read, so a source
// without a NUL in its first max_chars characters is not read beyond them.
static void put_string(Writer& w, const char* s, int max_chars)
{
    int n = 0;
    while (n < max_chars && s[n] != '\0') n++;
    if (w.len + n + 1 > w.cap) {
        w.full = true;
        return;
    }
    memcpy(w.out + w.len, s, (size_t)n);
    w.len += n;
    w.out[w.len++] = 0;
}

// Three strings per player, in the order get_names reads them; the two must change together.
static void put_names(Writer& w, const Player* players, int count)
{
    for (int i = 0; i < count; i++) {
        put_string(w, players[i].name_a, WireNameMax);
        put_string(w, players[i].name_b, WireNameMax);
        put_string(w, players[i].nick, WireNameMax);
    }
}

// Turns an overflow into length 0, the failure value that the encoders return and token_append
// passes on.
static int finish(const Writer& w)
{
    return w.full ? 0 : w.len;
}

// Guards the walks over player arrays. Zero is allowed here, though the list decoders refuse a
// count below 1.
static bool count_valid(int count)
{
    return count >= 0 && count <= MaxPlayers;
}

// Writes the type, the three words with a space between them, and a NUL: "Al", "Bo" and "Ace"
// become the type, "Al Bo Ace" and the NUL, 11 bytes together.
static void put_join(Writer& w, const char* name_a, const char* name_b, const char* nick)
{
    put_byte(w, WireJoin);
    // The names are single words; each is cut at its first space so the host splits them right.
    const char* names[3] = {name_a, name_b, nick};
    for (int i = 0; i < 3; i++) {
        int n = 0;
        while (n < WireNameMax && names[i][n] != '\0' && names[i][n] != ' ') n++;
        for (int j = 0; j < n; j++) put_byte(w, names[i][j]);
        put_byte(w, i < 2 ? ' ' : '\0');
    }
}

int join_encode(uint8_t* out, int cap, const char* name_a, const char* name_b, const char* nick)
{
    Writer w{out, cap, 0, false};
    put_join(w, name_a, name_b, nick);
    return finish(w);
}

// Declared ahead because marked_join_encode needs the Writer version, which is defined further
// down beside the raw one it calls.
static void put_u32(Writer& w, uint32_t v);

int marked_join_encode(uint8_t* out, int cap, const char* name_a, const char* name_b, const char* nick,
                       uint32_t nonce, uint32_t rejoin)
{
    Writer w{out, cap, 0, false};
    put_join(w, name_a, name_b, nick);
    // The marker comes after the NUL that ends the names, so the text part is the same as in a
    // plain join and join_decode can tell the two apart by what follows.
    for (uint8_t b : JoinMarker) put_byte(w, b);
    put_byte(w, LinkVersion);
    put_u32(w, nonce);
    // Left out when zero, which loses nothing: join_decode reports a missing rejoin value as 0.
    if (rejoin != 0) put_u32(w, rejoin);
    return finish(w);
}

int lobby_list_encode(uint8_t* out, int cap, int count, int max_players, const Player* players)
{
    if (!count_valid(count)) return 0;
    Writer w{out, cap, 0, false};
    put_byte(w, WireLobbyList);
    put_byte(w, count);
    put_byte(w, max_players);
    // All position codes come before the first name, so the fixed-size part stands together ahead
    // of the strings; lobby_list_decode reads in the same order.
    for (int i = 0; i < count; i++) put_byte(w, players[i].position_code);
    put_names(w, players, count);
    return finish(w);
}

// The slot is written as given, but slot_list_decode accepts only 1 to count - 1, so a list naming
// slot 0 is refused on arrival.
int slot_list_encode(uint8_t* out, int cap, int count, int slot, const Player* players)
{
    if (!count_valid(count)) return 0;
    Writer w{out, cap, 0, false};
    put_byte(w, WireSlotList);
    put_byte(w, count);
    put_byte(w, slot);
    put_names(w, players, count);
    return finish(w);
}

int position_list_encode(uint8_t* out, int cap, int count, const Player* players)
{
    if (!count_valid(count)) return 0;
    Writer w{out, cap, 0, false};
    put_byte(w, WirePositionList);
    put_byte(w, count);
    for (int i = 0; i < count; i++) put_byte(w, players[i].position_code);
    return finish(w);
}

// Writes the first n of type, a and b, with n from 1 to 3; arguments beyond n are ignored, which
// is why callers pass 0 for them.
static int encode3(uint8_t* out, int cap, int n, uint8_t type, int a, int b)
{
    Writer w{out, cap, 0, false};
    put_byte(w, type);
    if (n > 1) put_byte(w, a);
    if (n > 2) put_byte(w, b);
    return finish(w);
}

// The table decides how many of the arguments are sent. An unknown type, or one whose plain length
// is not 1 to 3, gives 0.
int short_encode(uint8_t* out, int cap, uint8_t type, int a, int b)
{
    const WireRow* row = wire_to_host(type);
    return row && row->plain_length >= 1 && row->plain_length <= 3 ? encode3(out, cap, row->plain_length, type, a, b) : 0;
}

int position_choice_encode(uint8_t* out, int cap, int slot, int code)
{
    return encode3(out, cap, 3, WirePositionChoice, slot, code);
}

// The plain choice with a fourth byte. short_decode picks the number up when it is there and
// reports 0 for the three-byte form.
int numbered_choice_encode(uint8_t* out, int cap, int slot, int code, int number)
{
    Writer w{out, cap, 0, false};
    put_byte(w, WirePositionChoice);
    put_byte(w, slot);
    put_byte(w, code);
    put_byte(w, number);
    return finish(w);
}

// The token lies at offset 3 and the nonce behind it, 11 bytes in all. Each step runs only if the
// one before it succeeded, so a buffer too small at any point gives 0.
int seat_encode(uint8_t* out, int cap, int slot, int choice_number, uint32_t token, uint32_t nonce)
{
    int len = encode3(out, cap, 3, WireSeat, slot, choice_number);
    len = len > 0 ? token_append(out, cap, len, token) : 0;
    return len > 0 ? token_append(out, cap, len, nonce) : 0;
}

// Low byte first: 0x78, 0x56, 0x34, 0x12 gives 0x12345678. Each byte is widened to unsigned before
// its shift, as a high bit moved up by 24 would not fit a signed int.
uint32_t get_u32(const uint8_t* in)
{
    return (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16 | (uint32_t)in[3] << 24;
}

void put_u32(uint8_t* out, uint32_t value)
{
    for (int i = 0; i < 4; i++) out[i] = (uint8_t)(value >> (8 * i));
}

static void put_u32(Writer& w, uint32_t v)
{
    if (w.len + 4 > w.cap) {
        w.full = true;
        return;
    }
    put_u32(w.out + w.len, v);
    w.len += 4;
}

// Continues a message already in out: the first len bytes stay and the new total is returned. A
// len of 0 from a failed encoder stays 0, so calls can be chained. Nonces are added the same way.
int token_append(uint8_t* out, int cap, int len, uint32_t token)
{
    if (len <= 0) return 0;
    Writer w{out, cap, len, false};
    put_u32(w, token);
    return finish(w);
}

// The first three bytes match input_encode, so short_decode reads both forms; the acknowledged
// number follows at offset 3, where input_acked looks for it.
int acked_input_encode(uint8_t* out, int cap, int slot, int bits, uint32_t acked)
{
    Writer w{out, cap, 0, false};
    put_byte(w, WireInput);
    put_byte(w, slot);
    put_byte(w, bits);
    put_u32(w, acked);
    return finish(w);
}

// Adds the block behind a message already in out, and gives 0 when that message failed or the name
// count is out of range. ext_block_decode must read the fields in this same order.
int ext_block_append(uint8_t* out, int cap, int len, const ExtBlock& b)
{
    if (len <= 0 || b.name_count < 0 || b.name_count > ExtNameChangesMax) return 0;
    Writer w{out, cap, len, false};
    const LinkExtras& e = b.extras;
    put_byte(w, ExtBlockVersion);
    put_u32(w, b.sequence);
    put_u32(w, (uint32_t)e.phase_timer);
    put_byte(w, e.last_scorer);
    // Sixteen flags as two bytes, the low one first.
    put_byte(w, e.bot_flags & 0xFF);
    put_byte(w, e.bot_flags >> 8);
    int32_t timers[ExtTimerCount];
    // The order on the wire comes from block_index, not from the order of the rows. The array
    // starts unset, so the rows and ExtTimerMirrorLeft together must fill every entry.
    for (const PowerUpKindRow& k : PowerUpKinds) timers[k.block_index] = e.*k.extras_timer;
    timers[ExtTimerMirrorLeft] = e.mirror_left_ms;
    for (int32_t t : timers) put_u32(w, (uint32_t)t);
    put_byte(w, b.name_count);
    for (int i = 0; i < b.name_count; i++) {
        const ExtNameChange& n = b.names[i];
        put_byte(w, n.slot);
        put_string(w, n.names.name_a, WireNameMax);
        put_string(w, n.names.name_b, WireNameMax);
        put_string(w, n.names.nick, WireNameMax);
    }
    return finish(w);
}

int refusal_encode(uint8_t* out, int cap, Refusal reason, uint32_t nonce)
{
    int len = encode3(out, cap, 2, WireRefusal, reason, 0);
    return len > 0 ? token_append(out, cap, len, nonce) : 0;
}

int keep_alive_encode(uint8_t* out, int cap, int slot, uint32_t nonce)
{
    int len = encode3(out, cap, 2, WireKeepAlive, slot, 0);
    return len > 0 ? token_append(out, cap, len, nonce) : 0;
}

int input_encode(uint8_t* out, int cap, int slot, int bits)
{
    return encode3(out, cap, 3, WireInput, slot, bits);
}

int taunt_encode(uint8_t* out, int cap, int code)
{
    return encode3(out, cap, 2, WireTaunt, code, 0);
}

int leave_encode(uint8_t* out, int cap, int slot)
{
    return encode3(out, cap, 2, WireLeave, slot, 0);
}

// A leave message without a slot: the single type byte sets it apart from the two bytes of
// leave_encode.
int shutdown_encode(uint8_t* out, int cap)
{
    return encode3(out, cap, 1, WireLeave, 0, 0);
}

int announcement_encode(uint8_t* out, int cap, const char* text)
{
    Writer w{out, cap, 0, false};
    put_byte(w, WireAnnouncement);
    // One less than MessageTextSize leaves room for the NUL.
    put_string(w, text, MessageTextSize - 1);
    return finish(w);
}

// The number of players is not in the message, so snapshot_decode has to be given the same count;
// with another one it would take every later field from the wrong place. Each player takes 7
// bytes.
int snapshot_encode(uint8_t* out, int cap, const Player* players, int count, const Puck& puck, int frame_sound,
                    const MatchState& match, const PowerUpList& power_ups)
{
    if (!count_valid(count)) return 0;
    Writer w{out, cap, 0, false};
    put_byte(w, WireSnapshot);
    for (int i = 0; i < count; i++) {
        const Player& p = players[i];
        put_i16(w, coordinate_to_wire(p.x));
        put_i16(w, coordinate_to_wire(p.y));
        put_byte(w, angle_to_byte(p.heading));
        put_byte(w, wire_trunc(p.stride_phase));
        put_byte(w, health_to_byte(p.health));
    }
    put_i16(w, coordinate_to_wire(puck.x));
    put_i16(w, coordinate_to_wire(puck.y));
    put_byte(w, frame_sound);
    put_byte(w, match.blue_goals);
    put_byte(w, match.red_goals);
    // clock_to_wire writes straight into the buffer and knows nothing of cap, so the room is
    // checked here.
    if (w.len + 2 <= w.cap) {
        clock_to_wire(w.out + w.len, match.clock_ms);
        w.len += 2;
    } else {
        w.full = true;
    }
    put_byte(w, match.period);
    int pu_count = power_ups.count;
    // Clamped before it is sent, so the count byte agrees with the records that follow and the
    // loop stays inside items.
    if (pu_count < 0) pu_count = 0;
    if (pu_count > MaxPowerUps) pu_count = MaxPowerUps;
    put_byte(w, pu_count);
    for (int i = 0; i < pu_count; i++) {
        const PowerUp& pu = power_ups.items[i];
        put_i16(w, pu.x);
        put_i16(w, pu.y);
        put_byte(w, pu.kind);
    }
    for (int i = 0; i < count; i++) {
        const Player& p = players[i];
        for (const PowerUpKindRow& k : PowerUpKinds) {
            // One record of slot, swing and code for each running timer, so a player may have
            // several or none. Kinds without a wire code are not sent.
            if (k.wire_event == 0 || p.*k.player_timer == 0) continue;
            put_byte(w, i);
            put_byte(w, k.swing_timer ? swing_to_byte(p.*k.swing_timer) : 0);
            put_byte(w, k.wire_event);
        }
    }
    // Stands where the next record's slot would be, which is how the reader knows the list is
    // over.
    put_byte(w, WireEventEnd);
    put_byte(w, match.mirror_flags);
    put_byte(w, match.network_flags);
    put_byte(w, match.blood_pending);
    // Tests the low byte because only that is sent. A value of 256 goes out as 0, and the reader
    // then expects no position; testing the whole number would add bytes it does not look for.
    if ((match.blood_pending & 0xFF) != 0) {
        put_i16(w, match.blood_x);
        put_i16(w, match.blood_y);
        put_byte(w, angle_to_byte(match.blood_angle));
    }
    return finish(w);
}

// Reads from the received bytes only; any read past them marks the message bad.
struct Reader {
    // pos never passes len. Once bad is set, the getters return 0 and stay where they are, so a
    // decoder can read several fields and test bad once, before it relies on them.
    const uint8_t* in;
    int len;
    int pos;
    bool bad;
};

static bool has(Reader& r, int n)
{
    if (r.bad || n < 0 || r.pos + n > r.len) {
        r.bad = true;
        return false;
    }
    return true;
}

static uint8_t get_u8(Reader& r)
{
    if (!has(r, 1)) return 0;
    return r.in[r.pos++];
}

static int32_t get_s8(Reader& r)
{
    return (int8_t)get_u8(r);
}

static int32_t get_i16(Reader& r)
{
    if (!has(r, 2)) return 0;
    int32_t v = get_i16(r.in + r.pos);
    r.pos += 2;
    return v;
}

// A NUL-terminated string that must fit dst (capacity cap, its NUL included).
static void get_string(Reader& r, char* dst, int cap)
{
    if (r.bad) return;
    int n = 0;
    while (r.pos + n < r.len && r.in[r.pos + n] != 0) n++;
    // Refuses a text whose NUL is missing from the received bytes or that is too long for dst.
    // With cap 4, "abc" fits and "abcd" does not. dst is left untouched then.
    if (r.pos + n >= r.len || n + 1 > cap) {
        r.bad = true;
        return;
    }
    memcpy(dst, r.in + r.pos, (size_t)n);
    dst[n] = '\0';
    r.pos += n + 1;
}

// Stops at the first bad string and leaves the remaining names unset, so callers must test bad
// before using them.
static void get_names(Reader& r, WireNames* names, int count)
{
    for (int i = 0; i < count && !r.bad; i++) {
        get_string(r, names[i].name_a, sizeof names[i].name_a);
        get_string(r, names[i].name_b, sizeof names[i].name_b);
        get_string(r, names[i].nick, sizeof names[i].nick);
    }
}

static bool starts(const uint8_t* in, int len, uint8_t type)
{
    return in && len >= 1 && in[0] == type;
}

bool join_decode(const uint8_t* in, int len, JoinMsg* out)
{
    if (!starts(in, len, WireJoin)) return false;
    // strchr runs until it meets a NUL, so one must first be found within len; the searches and
    // name copies then stay inside the message.
    const uint8_t* end = (const uint8_t*)memchr(in, 0, (size_t)len);
    if (!end) return false;
    const char* text = (const char*)in + 1;
    const char* first = strchr(text, ' ');
    if (!first) return false;
    const char* second = strchr(first + 1, ' ');
    if (!second) return false;
    JoinMsg m;
    text_copy_n(m.names.name_a, sizeof m.names.name_a, text,
                (size_t)(first - text) < WireNameMax ? (size_t)(first - text) : WireNameMax);
    // The length between the two spaces: in "Al Bo Ace" they lie at 2 and 5, so 5 - 2 - 1 = 2. The
    // nick is everything after the second space, up to its limit.
    size_t b = (size_t)(second - first - 1);
    text_copy_n(m.names.name_b, sizeof m.names.name_b, first + 1, b < WireNameMax ? b : WireNameMax);
    text_copy_n(m.names.nick, sizeof m.names.nick, second + 1, WireNameMax);
    m.version = 0;
    m.nonce = 0;
    m.rejoin = 0;
    const uint8_t* marker = end + 1;
    // The bytes behind the NUL. Without a full marker and version byte they are ignored, and the
    // join counts as version 0.
    int rest = len - (int)(marker - in);
    if (rest >= (int)sizeof JoinMarker + 1 && memcmp(marker, JoinMarker, sizeof JoinMarker) == 0) {
        m.version = marker[sizeof JoinMarker];
        // The nonce and the rejoin value each have their own length test, so a join that ends
        // early is still accepted with the absent ones at 0.
        if (m.version >= 2 && rest >= (int)sizeof JoinMarker + 1 + NonceSize) {
            m.nonce = get_u32(marker + sizeof JoinMarker + 1);
        }
        if (m.version >= 2 && rest >= (int)sizeof JoinMarker + 1 + 2 * NonceSize) {
            m.rejoin = get_u32(marker + sizeof JoinMarker + 1 + NonceSize);
        }
    }
    *out = m;
    return true;
}

// Only the three plain bytes are required; a token or nonce that is not there reads as 0. Slot 0
// is refused.
bool seat_decode(const uint8_t* in, int len, SeatMsg* out)
{
    if (!starts(in, len, WireSeat) || len < wire_to_client(WireSeat)->plain_length) return false;
    int slot = in[1];
    if (slot < 1 || slot >= MaxPlayers) return false;
    *out = SeatMsg{slot, in[2], len >= 3 + TokenSize ? get_u32(in + 3) : 0u,
                   len >= 3 + TokenSize + NonceSize ? get_u32(in + 3 + TokenSize) : 0u};
    return true;
}

static uint32_t get_u32(Reader& r)
{
    if (!has(r, 4)) return 0;
    uint32_t v = get_u32(r.in + r.pos);
    r.pos += 4;
    return v;
}

// in points at the block itself, not at the message before it. out is written only after every
// field has passed, so a refused block leaves it as it was.
bool ext_block_decode(const uint8_t* in, int len, ExtBlock* out)
{
    if (!in || len < 1 || in[0] != ExtBlockVersion) return false;
    Reader r{in, len, 1, false};
    ExtBlock b{};
    LinkExtras& e = b.extras;
    b.sequence = get_u32(r);
    e.phase_timer = (int32_t)get_u32(r);
    e.last_scorer = get_s8(r);
    // Read in a statement of its own, because C++ does not fix which side of | is evaluated first
    // and two reads in one expression could swap the bytes.
    uint8_t bots_low = get_u8(r);
    e.bot_flags = (uint16_t)(bots_low | get_u8(r) << 8);
    int32_t timers[ExtTimerCount];
    for (int32_t& t : timers) t = (int32_t)get_u32(r);
    for (const PowerUpKindRow& k : PowerUpKinds) e.*k.extras_timer = timers[k.block_index];
    e.mirror_left_ms = timers[ExtTimerMirrorLeft];
    b.name_count = get_u8(r);
    // Must come before the loop, which uses the count as an index into names; the byte alone could
    // reach 255.
    if (r.bad || b.name_count > ExtNameChangesMax) return false;
    if (e.last_scorer < -1 || e.last_scorer >= MaxPlayers) return false;
    for (int i = 0; i < b.name_count; i++) {
        ExtNameChange& n = b.names[i];
        n.slot = get_u8(r);
        get_names(r, &n.names, 1);
        if (r.bad || n.slot >= MaxPlayers) return false;
    }
    *out = b;
    return true;
}

// The token is looked for in the last bytes. min_len is the length of the message proper and keeps
// its own fields from being taken for part of a token.
bool token_carried(const uint8_t* in, int len, int min_len, uint32_t token)
{
    return in && len >= min_len + TokenSize && get_u32(in + len - TokenSize) == token;
}

bool input_acked(const uint8_t* in, int len, uint32_t* acked)
{
    if (!in || len < 3 + 4 || in[0] != WireInput) return false;
    *acked = get_u32(in + 3);
    return true;
}

bool refusal_decode(const uint8_t* in, int len, Refusal* out, uint32_t* nonce)
{
    if (!starts(in, len, WireRefusal) || len < wire_to_client(WireRefusal)->plain_length) return false;
    // The range is checked before the cast, so out receives only a value between the first and
    // last reasons.
    if (in[1] < RefusalLobbyFull || in[1] > RefusalLast) return false;
    *out = (Refusal)in[1];
    if (nonce) *nonce = len >= 2 + NonceSize ? get_u32(in + 2) : 0u;
    return true;
}

bool lobby_list_decode(const uint8_t* in, int len, LobbyListMsg* out)
{
    if (!starts(in, len, WireLobbyList)) return false;
    Reader r{in, len, 1, false};
    LobbyListMsg m;
    m.count = get_s8(r);
    m.max_players = get_s8(r);
    // Bytes from 128 up read as negative and fail here too, before the count is used to fill the
    // arrays.
    if (r.bad || m.count < 1 || m.count > MaxPlayers) return false;
    if (m.max_players < m.count || m.max_players > MaxPlayers) return false;
    for (int i = 0; i < m.count; i++) {
        m.position_code[i] = get_s8(r);
        if (!position_code_valid(m.position_code[i])) return false;
    }
    get_names(r, m.names, m.count);
    if (r.bad) return false;
    *out = m;
    return true;
}

bool slot_list_decode(const uint8_t* in, int len, SlotListMsg* out)
{
    if (!starts(in, len, WireSlotList)) return false;
    Reader r{in, len, 1, false};
    SlotListMsg m;
    m.count = get_s8(r);
    m.slot = get_s8(r);
    // Slot 0 is the host's; a client owns one of the others.
    if (r.bad || m.count < 1 || m.count > MaxPlayers || m.slot < 1 || m.slot >= m.count) return false;
    get_names(r, m.names, m.count);
    if (r.bad) return false;
    *out = m;
    return true;
}

bool position_list_decode(const uint8_t* in, int len, PositionListMsg* out)
{
    if (!starts(in, len, WirePositionList)) return false;
    Reader r{in, len, 1, false};
    PositionListMsg m;
    m.count = get_s8(r);
    if (r.bad || m.count < 1 || m.count > MaxPlayers) return false;
    for (int i = 0; i < m.count; i++) {
        m.position_code[i] = get_s8(r);
        if (!position_code_valid(m.position_code[i])) return false;
    }
    // A message that ends early yields zeros for the missing codes, and those may pass as valid,
    // so the reader is tested once more.
    if (r.bad) return false;
    *out = m;
    return true;
}

bool short_decode(const uint8_t* in, int len, ShortMsg* out)
{
    const WireRow* row = in && len >= 1 ? wire_to_host(in[0]) : nullptr;
    // The plain length is a minimum: longer messages are accepted, and the fields they may add are
    // picked up below.
    if (!row || row->shape != WireShort || len < row->plain_length) return false;
    ShortMsg m{in[0], 0, 0, 0, 0};
    // The taunt's one byte is its sound; every other short message names its slot first.
    if (in[0] == WireTaunt) {
        m.value = (int8_t)in[1];
    } else {
        m.slot = (int8_t)in[1];
    }
    // Two-byte messages skip this and keep what was set above.
    if (row->plain_length >= 3) m.value = (int8_t)in[2];
    if (in[0] == WirePositionChoice) {
        if (!position_code_valid(m.value)) return false;
        if (len >= 4) m.number = in[3];
    }
    if (in[0] == WireKeepAlive && len >= 2 + NonceSize) m.nonce = get_u32(in + 2);
    *out = m;
    return true;
}

bool announcement_decode(const uint8_t* in, int len, AnnouncementMsg* out)
{
    if (!starts(in, len, WireAnnouncement)) return false;
    Reader r{in, len, 1, false};
    AnnouncementMsg m;
    get_string(r, m.text, sizeof m.text);
    if (r.bad) return false;
    *out = m;
    return true;
}

bool snapshot_decode(const uint8_t* in, int len, int player_count, SnapshotMsg* out, bool any_kind)
{
    if (!starts(in, len, WireSnapshot) || !count_valid(player_count)) return false;
    Reader r{in, len, 1, false};
    SnapshotMsg m;
    m.player_count = player_count;
    for (int i = 0; i < player_count; i++) {
        SnapshotPlayer& p = m.players[i];
        p.x = get_i16(r);
        p.y = get_i16(r);
        p.heading = angle_from_byte(get_u8(r));
        p.stride_phase = get_s8(r);
        p.health = health_from_byte(get_u8(r));
    }
    m.puck_x = get_i16(r);
    m.puck_y = get_i16(r);
    m.sound = get_s8(r);
    m.blue_goals = get_s8(r);
    m.red_goals = get_s8(r);
    if (has(r, 2)) {
        m.clock_ms = clock_from_wire(r.in + r.pos);
        r.pos += 2;
    }
    m.period = get_s8(r);
    m.power_up_count = get_s8(r);
    // Also covers the clock, which stays unset when its two bytes are missing.
    if (r.bad || m.power_up_count < 0 || m.power_up_count > MaxPowerUps) return false;
    for (int i = 0; i < m.power_up_count; i++) {
        SnapshotPowerUp& pu = m.power_ups[i];
        pu.x = get_i16(r);
        pu.y = get_i16(r);
        pu.kind = get_u8(r);
        // With any_kind an unknown kind is passed on, so such a caller must check it before using
        // it as an index.
        if (pu.kind >= PowerUpKindCount && !any_kind) return false;
    }
    for (SnapshotEvents& e : m.events) {
        for (int k = 0; k < PowerUpKindCount; k++) {
            e.on[k] = 0;
            // -1 stands for no swing received, as a sent 0 already means the threshold.
            e.swing_ms[k] = -1;
        }
    }
    // Every pass consumes bytes or fails, so the loop ends even without an end mark. bad is tested
    // before slot is used, since a failed read returns 0, which is also a real slot.
    for (;;) {
        uint8_t slot = get_u8(r);
        if (r.bad) return false;
        if (slot == WireEventEnd) break;
        uint8_t value = get_u8(r);
        uint8_t code = get_u8(r);
        if (r.bad) return false;
        const int kind = power_up_of_event(code);
        // An unknown code is skipped whole, its three bytes already read. This comes before the
        // slot test, so its slot does not matter.
        if (kind < 0) continue;
        // Every slot has its record, also those beyond the players in the match; only bytes beyond the records drop it.
        if (slot >= MaxPlayers) return false;
        SnapshotEvents& e = m.events[slot];
        e.on[kind] = 1;
        if (PowerUpKinds[kind].swing_timer) e.swing_ms[kind] = swing_from_byte(value);
    }
    m.mirror_flags = get_s8(r);
    m.network_flags = get_s8(r);
    m.blood_pending = get_s8(r);
    m.blood_x = 0;
    m.blood_y = 0;
    m.blood_angle = 0.0;
    if (m.blood_pending != 0) {
        m.blood_x = get_i16(r);
        m.blood_y = get_i16(r);
        m.blood_angle = angle_from_byte(get_u8(r));
    }
    if (r.bad) return false;
    // Bytes beyond this point are not an error; the length tells the caller where anything
    // appended begins.
    m.length = r.pos;
    *out = m;
    return true;
}

// Four bytes surround the text: type, slot, flags and NUL, so "hello" takes 9. There is no Writer
// here, so the room is checked before the first byte is written.
int chat_encode(uint8_t* out, int cap, int slot, int flags, const char* text)
{
    const int n = (int)strlen(text);
    if (!chat_text_valid(text, n) || cap < n + 4) return 0;
    out[0] = WireChat;
    out[1] = (uint8_t)slot;
    out[2] = (uint8_t)flags;
    memcpy(out + 3, text, (size_t)n);
    out[3 + n] = 0;
    return n + 4;
}

// Returns the bytes used, so more may follow the message, or -1. The minimum of 5 means at least
// one character of text, and flag bits other than ChatTeamOnly are refused.
int chat_decode(const uint8_t* in, int len, ChatMsg* out)
{
    if (len < 5 || in[0] != WireChat || in[1] >= MaxPlayers || (in[2] & ~ChatTeamOnly) != 0) return -1;
    int n = 0;
    while (3 + n < len && in[3 + n] != 0) n++;
    // The NUL must lie within len. The copy below has no size test of its own and relies on
    // chat_text_valid to bound n.
    if (3 + n >= len || !chat_text_valid((const char*)in + 3, n)) return -1;
    out->slot = in[1];
    out->flags = in[2];
    memcpy(out->text, in + 3, (size_t)n);
    out->text[n] = 0;
    return n + 4;
}

int pause_encode(uint8_t* out, int cap, int state, int by)
{
    if (cap < PauseMsgSize) return 0;
    out[0] = WirePause;
    out[1] = (uint8_t)state;
    out[2] = (uint8_t)by;
    return PauseMsgSize;
}

// Accepts states up to PauseResume3 + 2 and a player below MaxPlayers. On failure state and by
// keep their old values.
bool pause_decode(const uint8_t* in, int len, int* state, int* by)
{
    if (len < PauseMsgSize || in[0] != WirePause || in[1] > PauseResume3 + 2 || in[2] >= MaxPlayers) return false;
    *state = in[1];
    *by = in[2];
    return true;
}
