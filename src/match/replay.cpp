// The replay file's bytes, written and read back, and the playback of its frames through the host's steps.
#include "match/replay.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "match/commands.h"
#include "match/sound.h"
#include "world/text.h"

// Records a match as a byte stream and plays it back by running the host's own steps again. The
// stream opens with a header and a full image of the world; a frame then stores its length, the
// commands that changed and the bytes altered outside the tick. Recording runs in the order begin,
// then frame start, commands and end for a frame, then finish. Parsing checks the bytes first;
// replay_restart and replay_step then drive g_world, comparing recorded hashes on the way. The
// image is copied and compared as raw bytes, so its type has to stay trivially copyable.
static_assert(std::is_trivially_copyable_v<ReplayImage>);

namespace {

// The parts of the image, each the world's field of the same name.
#define REPLAY_PARTS(X) \
    X(players) X(pucks) X(spawner) X(match) X(extras) X(mode) X(frame_sound) X(rand_state) X(messages) X(commands)

// Limits a reader holds a file to, so a damaged one cannot ask for much.
constexpr uint64_t MaxOutboxTexts = 256;
constexpr uint64_t MaxOutboxText = 4096;
// The top of int32_t, which is what ReplayFrame keeps. The writer clamps to it and the parser
// refuses more.
constexpr int64_t MaxMeasuredMs = 0x7FFFFFFF;

void put_u8(std::vector<uint8_t>& o, uint8_t v)
{
    o.push_back(v);
}
// Low byte first whatever the machine's own order, so 0x1234 in two bytes goes out as 34 12. Bits
// above the given count are dropped.
void put_le(std::vector<uint8_t>& o, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; i++) o.push_back((uint8_t)(v >> (8 * i)));
}
// Seven bits a byte, lowest group first, with the top bit set while more follow: 300 becomes AC
// 02.
void put_varint(std::vector<uint8_t>& o, uint64_t v)
{
    while (v >= 0x80) {
        o.push_back((uint8_t)(v | 0x80));
        v >>= 7;
    }
    o.push_back((uint8_t)v);
}
// Length first and no terminator, as Reader::text expects.
void put_text(std::vector<uint8_t>& o, const char* s, size_t n)
{
    put_varint(o, n);
    o.insert(o.end(), s, s + n);
}

// Slot in bits 0 to 3, the low seven command bits in 4 to 10, cont in 11, ext in 12 and the
// command's top bit in 13. Slot 3 with bits 0x05 and cont 1 gives 0x853. Bits 14 and 15 stay
// clear, which the parser insists on. When ext comes back true the caller has to append taunt,
// cont and start.
uint16_t command_word(int slot, const Command& c, bool* ext)
{
    *ext = c.taunt != 0 || c.cont > 1 || c.start != 0;
    return (uint16_t)(slot | (c.bits & 0x7F) << 4 | (c.cont == 1 ? 1 : 0) << 11 | (*ext ? 1 : 0) << 12 |
                      (c.bits & 0x80 ? 1 : 0) << 13);
}

void put_outbox(std::vector<uint8_t>& o, const std::vector<std::string>& texts)
{
    put_varint(o, texts.size());
    for (const std::string& t : texts) put_text(o, t.data(), t.size());
}

// The excluded fields of `now` made `base`'s: the commands and the timer reach a frame by their own records.
void patch_excluded(ReplayImage& now, const ReplayImage& base)
{
    // Left as they are, these fields would put the timer's changes into the diff as well as into
    // the frame's own length.
    now.match.last_count = base.match.last_count;
    now.match.frame_ms = base.match.frame_ms;
    now.match.fps = base.match.fps;
    memcpy(now.commands, base.commands, sizeof now.commands);
}

// The runs of bytes where `now` differs from `base`: count, then gap and length and bytes each. Runs closer than
// four bytes are joined, which costs less than a new run's two numbers.
void image_diff(const ReplayImage& base, const ReplayImage& now, std::vector<uint8_t>& out)
{
    // Bytes are compared, not values, so 0.0 and -0.0 count as different and playback gets the
    // exact bits.
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&base);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&now);
    const size_t n = sizeof(ReplayImage);
    std::vector<std::pair<size_t, size_t>> runs;
    size_t i = 0;
    while (i < n) {
        if (a[i] == b[i]) {
            i++;
            continue;
        }
        size_t start = i, end = i + 1;
        // The window moves along with end. Differences at bytes 10 and 14 have three equal bytes
        // between them and make one run, 10 to 14; at 10 and 15 there are four, and two runs
        // result. The equal bytes inside a joined run are written too.
        for (size_t j = end; j < n && j < end + 4; j++)
            if (a[j] != b[j]) end = j + 1;
        while (end < n) {
            size_t j = end;
            while (j < n && j < end + 4 && a[j] == b[j]) j++;
            if (j < n && j < end + 4) {
                end = j + 1;
            } else {
                break;
            }
        }
        runs.emplace_back(start, end);
        i = end;
    }
    out.clear();
    // An empty result tells replay_write_frame_commands to leave the diff out. Reader::diff
    // refuses a count of zero to match.
    if (runs.empty()) return;
    put_varint(out, runs.size());
    size_t at = 0;
    for (auto [s, e] : runs) {
        // The gap counts from the end of the run before. Runs covering 10 to 13 and 20 alone are
        // written as gap 10, length 4, then gap 6, length 1.
        put_varint(out, s - at);
        put_varint(out, e - s);
        out.insert(out.end(), b + s, b + e);
        at = e;
    }
}

// A bounded reader: every read checks what is left; the first failure sticks.
struct Reader {
    // Borrowed, not owned: the buffer has to outlive the reader.
    const uint8_t* p;
    size_t size;
    // Stays at or below size, because it moves on after a size check; need() relies on that for
    // its subtraction.
    size_t at = 0;
    bool ok = true;

    bool need(size_t n)
    {
        // Subtracting avoids at + n, which could wrap for a huge length read from the file.
        if (!ok || size - at < n) ok = false;
        return ok;
    }
    // A failed read gives 0, so a caller can run through several fields and test ok once at the
    // end.
    uint8_t u8()
    {
        if (!need(1)) return 0;
        return p[at++];
    }
    uint64_t le(int bytes)
    {
        if (!need((size_t)bytes)) return 0;
        uint64_t v = 0;
        for (int i = 0; i < bytes; i++) v |= (uint64_t)p[at + i] << (8 * i);
        at += (size_t)bytes;
        return v;
    }
    uint64_t varint()
    {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            uint8_t b = u8();
            if (!ok) return 0;
            v |= (uint64_t)(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        // Ten bytes have gone by and the last still promised another, more than 64 bits can hold.
        ok = false;
        return 0;
    }
    // Both bounds are inclusive. A value outside them fails the reader as a missing byte would,
    // and 0 is returned.
    int32_t small(int64_t lo, int64_t hi)
    {
        uint64_t v = varint();
        if (!ok || (int64_t)v < lo || (int64_t)v > hi || v > 0x7FFFFFFF) {
            ok = false;
            return 0;
        }
        return (int32_t)v;
    }
    bool text(std::string* s, uint64_t max)
    {
        uint64_t n = varint();
        // The length is held to max and to the bytes left before anything is allocated for it.
        if (!ok || n > max || !need((size_t)n)) return ok = false;
        s->assign(reinterpret_cast<const char*>(p + at), (size_t)n);
        at += (size_t)n;
        return true;
    }
    bool outbox(std::vector<std::string>* texts)
    {
        uint64_t n = varint();
        if (!ok || n > MaxOutboxTexts) return ok = false;
        texts->resize((size_t)n);
        for (std::string& t : *texts)
            if (!text(&t, MaxOutboxText)) return false;
        return true;
    }
    // Walks a diff's runs without applying them: false when one would reach past the image.
    bool diff()
    {
        uint64_t count = varint();
        if (!ok || count == 0 || count > sizeof(ReplayImage)) return ok = false;
        uint64_t pos = 0;
        for (uint64_t k = 0; k < count; k++) {
            uint64_t gap = varint(), len = varint();
            // Gap and length are capped before they are added, so the sums below cannot wrap. The
            // writer makes no empty run, so a zero length means damage.
            if (!ok || len == 0 || gap > sizeof(ReplayImage) || len > sizeof(ReplayImage)) return ok = false;
            pos += gap;
            if (pos + len > sizeof(ReplayImage) || !need((size_t)len)) return ok = false;
            at += (size_t)len;
            pos += len;
        }
        return true;
    }
};

bool in(int64_t v, int64_t lo, int64_t hi)
{
    return v >= lo && v <= hi;
}

// The fields the match and the drawing use as indices or counts hold values play can make; a damaged file's
// could reach past their tables.
bool image_sane(const ReplayImage& m)
{
    if (!in(m.match.player_count, 0, MaxPlayers) || !in(m.match.local_player, 0, MaxPlayers - 1) ||
        !in(m.match.host_max_players, 0, MaxPlayers) || !in(m.extras.last_scorer, -1, MaxPlayers - 1) ||
        !in(m.messages.next, 0, MessageSlots - 1) || !in(m.spawner.list.count, 0, MaxPowerUps))
        return false;
    // 15 is the last index of FaceoffSpots; -1 passes as well.
    for (const Player& p : m.players)
        if (!in(p.position_code, -1, 15)) return false;
    for (const Puck& p : m.pucks)
        if (!in(p.last_holder, -1, MaxPlayers - 1) || !in(p.last_toucher, -1, MaxPlayers - 1)) return false;
    // Looks at the whole array, including places past the list's count.
    for (const PowerUp& u : m.spawner.list.items)
        if (u.kind >= PowerUpKindCount) return false;
    // Counters the match and the frame count down: play keeps them far from the ends of their type.
    constexpr int32_t TimerMax = 1 << 28;
    for (int32_t life : m.messages.life_ms)
        if (!in(life, 0, MessageLifeMs)) return false;
    // The gravity timers may not be negative: gravity_countdown takes one off whenever they are
    // not zero, so a negative one would run on toward the type's lower end. TimerMax is about 74
    // hours in milliseconds.
    if (!in(m.match.phase_timer, 0, TimerMax) || !in(m.match.clock_ms, -TimerMax, TimerMax) ||
        !in(m.match.gravity_left_ms, 0, TimerMax) || !in(m.match.gravity_right_ms, 0, TimerMax) ||
        !in(m.spawner.countdown_ms, -TimerMax, TimerMax))
        return false;
    for (const Player& p : m.players) {
        for (int32_t t : {p.baseball_ms, p.axe_ms, p.mirror_ms, p.network_ms, p.invisibility_ms, p.baseball_swing_ms,
                          p.axe_swing_ms, p.health})
            if (!in(t, -TimerMax, TimerMax)) return false;
    }
    return true;
}

// Patches a copy of the world and puts it back once it passes image_sane, so a diff refused there
// leaves the world as it was. The copy starts from the live world, so the fields patch_excluded
// keeps out of the diff hold playback's own values. Expects bytes that Reader::diff has already
// walked.
bool apply_diff(const uint8_t* p, size_t size)
{
    ReplayImage image;
    replay_image_take(&image);
    uint8_t* dst = reinterpret_cast<uint8_t*>(&image);
    Reader r{p, size};
    uint64_t count = r.varint(), pos = 0;
    for (uint64_t k = 0; k < count && r.ok; k++) {
        pos += r.varint();
        uint64_t len = r.varint();
        if (!r.need((size_t)len) || pos + len > sizeof image) break;
        memcpy(dst + pos, p + r.at, (size_t)len);
        r.at += (size_t)len;
        pos += len;
    }
    if (!image_sane(image)) return false;
    replay_image_put(image);
    return true;
}

// Returns false so that callers can report and leave in one statement; error may be null.
bool fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

std::string damaged_at(size_t at)
{
    return "This replay is damaged or cut short (at byte " + std::to_string(at) + ").";
}

// The header up to the image; what replay_peek and replay_parse share.
bool parse_header(Reader& r, ReplayHeader* h, std::string* error)
{
    // The size is tested first, or the comparison could read past a short buffer.
    if (r.size < sizeof ReplayMagic || memcmp(r.p, ReplayMagic, sizeof ReplayMagic) != 0)
        return fail(error, "This is not a Skarvel replay.");
    r.at = sizeof ReplayMagic;
    // Read ahead of everything else, because the fields after it can be understood only in this
    // format.
    uint64_t format = r.le(2);
    if (!r.ok) return fail(error, damaged_at(r.at));
    if (format != ReplayFormatVersion)
        return fail(error, "This replay has format " + std::to_string(format) + "; this Skarvel reads format " +
                               std::to_string(ReplayFormatVersion) + " only.");
    std::string version;
    // The limit leaves room for the terminator in the header's fixed array.
    if (!r.text(&version, sizeof h->game_version - 1)) return fail(error, damaged_at(r.at));
    *h = ReplayHeader{};
    text_copy(h->game_version, version.c_str());
    // Judged after the rest of the header has been read, so that a size this build does not share
    // gives the message naming the recording game instead of the one about damage.
    uint64_t image_size = r.varint();
    h->started_unix = (int64_t)r.le(8);
    h->max_players = r.small(1, MaxPlayers);
    h->clock_step = r.small(0, MaxClockStep);
    h->bots = r.small(0, BotLevelCount - 1);
    h->resolution = r.small(0, 2);
    h->seat_count = r.small(0, MaxPlayers);
    for (int i = 0; i < h->seat_count && r.ok; i++) {
        ReplaySeat& s = h->seats[i];
        s.position_code = r.small(0, 255);
        s.bot = (uint8_t)r.small(0, 1);
        std::string nick;
        r.text(&nick, sizeof s.nick - 1);
        text_copy(s.nick, nick.c_str());
    }
    if (!r.ok) return fail(error, damaged_at(r.at));
    if (image_size != sizeof(ReplayImage))
        return fail(error, "This replay was recorded by Skarvel " + version +
                               ", whose match this build cannot play back.");
    return true;
}

// Expects ReplayTrailerBytes readable bytes at t: the 0xFF mark, four numbers of four bytes, then
// the end magic at byte 17.
bool parse_trailer(const uint8_t* t, ReplaySummary* s)
{
    if (t[0] != 0xFF || memcmp(t + 17, ReplayEndMagic, sizeof ReplayEndMagic) != 0) return false;
    Reader r{t + 1, 16};
    s->frames = (uint32_t)r.le(4);
    s->length_ms = (uint32_t)r.le(4);
    s->blue_goals = (int32_t)r.le(4);
    s->red_goals = (int32_t)r.le(4);
    return true;
}

} // namespace

// The outbox is not part of the image: its texts are strings on the heap, so they travel beside it
// through put_outbox.
void replay_image_take(ReplayImage* image)
{
    // Cleared first, so the padding between the parts is always zero.
    memset(image, 0, sizeof *image);
#define REPLAY_TAKE(field) memcpy(&image->field, &g_world.field, sizeof image->field);
    REPLAY_PARTS(REPLAY_TAKE)
#undef REPLAY_TAKE
}

// Overwrites the listed parts whole, commands and mode included. Config, link and outbox stay as
// they are, which replay_restart has to allow for.
void replay_image_put(const ReplayImage& image)
{
#define REPLAY_PUT(field) memcpy(&g_world.field, &image.field, sizeof image.field);
    REPLAY_PARTS(REPLAY_PUT)
#undef REPLAY_PUT
}

// Call it with the world exactly as the first frame will find it, since that frame records no
// diff. The header's numbers have to lie within the ranges parse_header accepts, or the file will
// be refused on reading.
void replay_write_begin(ReplayWriter& w, const ReplayHeader& h)
{
    w = ReplayWriter{};
    std::vector<uint8_t>& o = w.out;
    o.insert(o.end(), ReplayMagic, ReplayMagic + sizeof ReplayMagic);
    put_le(o, ReplayFormatVersion, 2);
    put_text(o, h.game_version, strnlen(h.game_version, sizeof h.game_version));
    put_varint(o, sizeof(ReplayImage));
    put_le(o, (uint64_t)h.started_unix, 8);
    // The order has to match the reads in parse_header.
    for (int32_t v : {h.max_players, h.clock_step, h.bots, h.resolution, h.seat_count}) put_varint(o, (uint32_t)v);
    for (int i = 0; i < h.seat_count; i++) {
        const ReplaySeat& s = h.seats[i];
        // Keeps the low byte, so -1 goes out as 255, the top of the range parse_header accepts.
        put_varint(o, (uint32_t)s.position_code & 0xFF);
        put_varint(o, s.bot ? 1 : 0);
        put_text(o, s.nick, strnlen(s.nick, sizeof s.nick));
    }
    replay_image_take(&w.base);
    o.insert(o.end(), reinterpret_cast<const uint8_t*>(&w.base),
             reinterpret_cast<const uint8_t*>(&w.base) + sizeof w.base);
    put_outbox(o, g_world.outbox.texts);
    // The first frame's commands are written as changes against the image's; replay_restart seeds
    // its cursor from the same values.
    memcpy(w.commands, w.base.commands, sizeof w.commands);
}

// Call it before match_frame_begin or anything else of the frame touches the world. The base was
// taken at the last frame's end, so what differs now was changed between the frames, and playback
// could not work it out by itself.
void replay_write_frame_start(ReplayWriter& w, int64_t measured_ms)
{
    w.frame_ms = measured_ms < 0 ? 0 : measured_ms > MaxMeasuredMs ? MaxMeasuredMs : measured_ms;
    w.diff.clear();
    w.outbox_set = false;
    if (w.frames == 0) return; // the header's image is this very state
    ReplayImage now;
    replay_image_take(&now);
    patch_excluded(now, w.base);
    image_diff(w.base, now, w.diff);
    // An empty outbox is not recorded, because replay_step clears it on a later frame that carries
    // none.
    w.outbox_set = !g_world.outbox.texts.empty();
    if (w.outbox_set) w.outbox = g_world.outbox.texts;
}

// Call it once the frame's commands are in g_world.commands and before the tick, the point at
// which replay_step compares the hash.
void replay_write_frame_commands(ReplayWriter& w)
{
    std::vector<uint8_t>& o = w.out;
    int changed = 0;
    for (int s = 0; s < MaxPlayers; s++) changed += !(g_world.commands[s] == w.commands[s]);
    // The match simulates at most 100 ms a frame, so elapsed time counts the capped length while
    // the file keeps the measured one.
    int capped = w.frame_ms > 100 ? 100 : (int)w.frame_ms;
    // The first frame carries a hash, and after it each frame whose end reaches the next mark. A
    // long frame that passes several marks still writes one.
    bool hash = w.frames == 0 || w.elapsed_ms + capped >= w.next_hash_ms;
    uint8_t extras = (w.diff.empty() ? 0 : 1) | (w.outbox_set ? 2 : 0) | (hash ? 4 : 0);
    // Frame lengths tend to stay within a millisecond of the last, which two bits can say.
    // Starting from 0, lengths of 16, 17, 17 and 16 get codes 3, 1, 0 and 2, and only the first
    // needs its number written out.
    int64_t d = w.frame_ms - w.last_ms;
    uint8_t ms_code = d == 0 ? 0 : d == 1 ? 1 : d == -1 ? 2 : 3;
    // One change: its slot word; more: the mask of the slots, then a byte each (computer players steer a lot).
    uint8_t kind = changed == 0 ? 0 : changed == 1 ? 1 : 2;
    // Length code in bits 0 and 1, kind from bit 2, and 0x20 when an extras byte follows. The
    // largest value is 0x2B, so a frame cannot be taken for the trailer's 0xFF.
    uint8_t h = (uint8_t)(ms_code | kind << 2 | (extras ? 0x20 : 0));
    put_u8(o, h);
    if (ms_code == 3) put_varint(o, (uint64_t)w.frame_ms);
    if (extras) put_u8(o, extras);
    if (kind == 2) {
        uint16_t mask = 0;
        for (int s = 0; s < MaxPlayers; s++)
            if (!(g_world.commands[s] == w.commands[s])) mask |= (uint16_t)(1 << s);
        put_le(o, mask, 2);
    }
    for (int s = 0; s < MaxPlayers; s++) {
        const Command& c = g_world.commands[s];
        if (c == w.commands[s]) continue;
        bool ext;
        if (kind == 1) {
            put_le(o, command_word(s, c, &ext), 2);
            if (ext) {
                put_u8(o, c.taunt);
                put_u8(o, c.cont);
                put_u8(o, c.start);
            }
        } else {
            // This form has no bit for cont, so a cont of 1 already needs the long version. Bits
            // 0x05 alone are the byte 05; with cont 1 they become 85 05 00 01 00.
            ext = c.taunt != 0 || c.cont != 0 || c.start != 0 || (c.bits & 0x80);
            put_u8(o, (uint8_t)((c.bits & 0x7F) | (ext ? 0x80 : 0)));
            if (ext) {
                put_u8(o, c.bits);
                put_u8(o, c.taunt);
                put_u8(o, c.cont);
                put_u8(o, c.start);
            }
        }
        w.commands[s] = c;
    }
    // Diff, outbox, hash: the parser reads them in this order.
    if (extras & 1) o.insert(o.end(), w.diff.begin(), w.diff.end());
    if (extras & 2) put_outbox(o, w.outbox);
    if (hash) {
        put_le(o, world_hash(g_world), 8);
        while (w.next_hash_ms <= w.elapsed_ms + capped) w.next_hash_ms += ReplayHashEveryMs;
    }
    w.elapsed_ms += capped;
    w.last_ms = w.frame_ms;
    w.frames++;
}

// Call it after the tick and the sound collection. What changes from here on lands in the next
// frame's diff.
void replay_write_frame_end(ReplayWriter& w)
{
    replay_image_take(&w.base);
}

void replay_write_finish(ReplayWriter& w)
{
    std::vector<uint8_t>& o = w.out;
    put_u8(o, 0xFF);
    put_le(o, w.frames, 4);
    // Held at the largest 32-bit value instead of wrapping.
    put_le(o, (uint64_t)(w.elapsed_ms > 0xFFFFFFFF ? 0xFFFFFFFF : w.elapsed_ms), 4);
    put_le(o, (uint32_t)g_world.match.blue_goals, 4);
    put_le(o, (uint32_t)g_world.match.red_goals, 4);
    o.insert(o.end(), ReplayEndMagic, ReplayEndMagic + sizeof ReplayEndMagic);
}

// Fills replay as it goes, so after a failure it may hold part of a file and should not be played.
bool replay_parse(const uint8_t* data, size_t size, Replay* replay, std::string* error)
{
    Replay& out = *replay;
    out = Replay{};
    Reader r{data, size};
    if (!parse_header(r, &out.header, error)) return false;
    if (!r.need(sizeof(ReplayImage))) return fail(error, damaged_at(r.at));
    memcpy(&out.start, data + r.at, sizeof(ReplayImage));
    if (!image_sane(out.start)) return fail(error, damaged_at(r.at));
    r.at += sizeof(ReplayImage);
    if (!r.outbox(&out.start_outbox)) return fail(error, damaged_at(r.at));
    // The whole file is kept because a frame refers to its diff by offset from the file's start.
    out.bytes.assign(data, data + size);
    int64_t last_ms = 0;
    for (;;) {
        size_t frame_at = r.at;
        uint8_t h = r.u8();
        if (!r.ok) return fail(error, damaged_at(frame_at));
        if (h == 0xFF) {
            // The trailer has to be exactly what is left, and its count has to equal the frames
            // read, so extra bytes and lost frames are both refused.
            if (size - frame_at != ReplayTrailerBytes || !parse_trailer(data + frame_at, &out.summary) ||
                out.summary.frames != out.frames.size())
                return fail(error, damaged_at(frame_at));
            return true;
        }
        if (h & 0xC0) return fail(error, damaged_at(frame_at));
        ReplayFrame f{};
        int ms_code = h & 3;
        int64_t ms = ms_code == 0 ? last_ms : ms_code == 1 ? last_ms + 1 : ms_code == 2 ? last_ms - 1 : r.small(0, MaxMeasuredMs);
        // Catches a step below 0, as code 2 after a length of 0 would give, and one past the top.
        if (ms < 0 || ms > MaxMeasuredMs) r.ok = false;
        f.measured_ms = (int32_t)ms;
        last_ms = ms;
        int kind = (h >> 2) & 7;
        if (kind > 2) r.ok = false;
        uint8_t extras = (h & 0x20) ? r.u8() : 0;
        // The flag promises at least one extra, and bits above the three known ones are refused.
        if ((h & 0x20) && (extras == 0 || (extras & ~7))) r.ok = false;
        f.change_first = (uint32_t)out.changes.size();
        if (kind == 2) {
            uint16_t mask = (uint16_t)r.le(2);
            // A mask names two slots at least; one goes as its word.
            if (__builtin_popcount(mask) < 2) r.ok = false;
            for (int slot = 0; slot < MaxPlayers && r.ok; slot++) {
                if (!(mask & (1 << slot))) continue;
                ReplayCommandChange c{};
                c.slot = (uint8_t)slot;
                uint8_t b = r.u8();
                c.command.bits = b & 0x7F;
                if (b & 0x80) {
                    // The full byte replaces the seven bits just read, bringing back the command's
                    // own top bit.
                    c.command.bits = r.u8();
                    c.command.taunt = r.u8();
                    c.command.cont = r.u8();
                    c.command.start = r.u8();
                }
                out.changes.push_back(c);
            }
        }
        int last_slot = -1;
        for (int k = 0; k < (kind == 1 ? 1 : 0) && r.ok; k++) {
            uint16_t word = (uint16_t)r.le(2);
            ReplayCommandChange c{};
            c.slot = word & 15;
            c.command.bits = (uint8_t)((word >> 4 & 0x7F) | (word >> 13 & 1) << 7);
            c.command.cont = (word >> 11) & 1;
            if (word & (1 << 12)) {
                c.command.taunt = r.u8();
                // Replaces the word's single bit, which can say no more than 0 or 1.
                c.command.cont = r.u8();
                c.command.start = r.u8();
            }
            // Slots come in rising order, each at most once, and no bits beyond the word's.
            if ((word >> 14) != 0 || (int)c.slot <= last_slot) r.ok = false;
            last_slot = c.slot;
            out.changes.push_back(c);
        }
        f.change_count = (uint16_t)(out.changes.size() - f.change_first);
        f.outbox = -1;
        if (extras & 1) {
            f.diff_offset = (uint32_t)r.at;
            // The result can be ignored here and for the outbox below: a failure sticks in ok,
            // which is tested before the frame is kept.
            r.diff();
            f.diff_size = (uint32_t)(r.at - f.diff_offset);
        }
        if (extras & 2) {
            out.outboxes.emplace_back();
            r.outbox(&out.outboxes.back());
            f.outbox = (int32_t)out.outboxes.size() - 1;
        }
        if (extras & 4) {
            f.has_hash = 1;
            f.hash = r.le(8);
        }
        if (!r.ok) return fail(error, damaged_at(frame_at));
        if (out.frames.size() >= 0xFFFFFFF0u) return fail(error, damaged_at(frame_at));
        out.frames.push_back(f);
    }
}

bool replay_load(const char* path, Replay* replay, std::string* error)
{
    FILE* f = fopen(path, "rb");
    if (!f) return fail(error, std::string("Cannot open the replay ") + path + ".");
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.insert(data.end(), buf, buf + n);
    // Has to be asked before fclose. fread returns 0 both at the end and on an error, and this
    // tells them apart.
    bool read_error = ferror(f) != 0;
    fclose(f);
    if (read_error) return fail(error, std::string("Cannot read the replay ") + path + ".");
    return replay_parse(data.data(), data.size(), replay, error);
}

// Reads the two ends of the file and leaves the frames between them unchecked, so a file that
// passes here can still fail in replay_parse. The header's fields up to the image have to fit in
// the first 1024 bytes.
bool replay_peek(const char* path, ReplayHeader* header, ReplaySummary* summary, std::string* error)
{
    FILE* f = fopen(path, "rb");
    if (!f) return fail(error, std::string("Cannot open the replay ") + path + ".");
    uint8_t head[1024];
    size_t n = fread(head, 1, sizeof head, f);
    uint8_t tail[ReplayTrailerBytes];
    // The seek fails on a file shorter than the trailer, which is then reported as cut short.
    bool tail_ok = fseek(f, -(long)ReplayTrailerBytes, SEEK_END) == 0 && fread(tail, 1, sizeof tail, f) == sizeof tail;
    fclose(f);
    Reader r{head, n};
    if (!parse_header(r, header, error)) return false;
    if (!tail_ok || !parse_trailer(tail, summary)) return fail(error, "This replay is damaged or cut short.");
    return true;
}

void replay_restart(const Replay& replay, ReplayCursor* cursor)
{
    *cursor = ReplayCursor{};
    world_reset();
    g_world.config.max_players = replay.header.max_players;
    g_world.config.clock_step = replay.header.clock_step;
    g_world.config.bots = replay.header.bots;
    replay_image_put(replay.start);
    g_world.outbox.texts = replay.start_outbox;
    // Set after the image is put back, because mode is one of its parts and would overwrite these
    // values.
    g_world.mode.is_host = 1;
    g_world.mode.quit_requested = 0;
    g_world.link.host_in_game = 1;
    g_world.link.lobby_state = LobbyStarted;
    memcpy(cursor->commands, replay.start.commands, sizeof cursor->commands);
}

// Repeats a recorded frame in the writer's order: outside changes, timer, frame start, commands,
// hash, tick. Returns false at the end of the frames, or with damaged set when a diff is refused;
// the cursor then stays on that frame.
bool replay_step(const Replay& replay, ReplayCursor* cursor, FrameStart* start)
{
    if (cursor->frame < 0 || (size_t)cursor->frame >= replay.frames.size()) return false;
    const ReplayFrame& f = replay.frames[(size_t)cursor->frame];
    if (f.diff_size && !apply_diff(replay.bytes.data() + f.diff_offset, f.diff_size)) {
        cursor->damaged = true;
        return false;
    }
    // What the host's step left in the outbox; the match adds this frame's to it.
    if (f.outbox >= 0) {
        g_world.outbox.texts = replay.outboxes[(size_t)f.outbox];
    } else if (cursor->frame > 0) {
        g_world.outbox.texts.clear();
    }
    g_world.match.frame_ms = f.measured_ms > 100 ? 100 : f.measured_ms;
    // A length of 0 would divide by zero, so the old fps stands. 16 ms gives 62, from the measured
    // length and not the capped one.
    if (f.measured_ms > 0) g_world.match.fps = 1000 / f.measured_ms;
    *start = match_frame_begin();
    for (uint32_t k = 0; k < f.change_count; k++) {
        const ReplayCommandChange& c = replay.changes[f.change_first + k];
        cursor->commands[c.slot] = c.command;
    }
    // The file names only the slots that changed, so the cursor holds the last command of the
    // others and they are submitted again.
    for (int s = 0; s < MaxPlayers; s++) command_submit(s, cursor->commands[s]);
    // A mismatch is counted and the first one's frame remembered, but playback goes on.
    if (f.has_hash) {
        cursor->hashes_checked++;
        if (world_hash(g_world) == f.hash) {
            cursor->hashes_equal++;
        } else if (cursor->first_mismatch < 0) {
            cursor->first_mismatch = cursor->frame;
        }
    }
    // A paused frame was recorded like any other; its pause came with the frame's outside bytes.
    if (match_paused()) {
        match_paused_frame();
    } else {
        match_tick();
        sound_collect();
    }
    cursor->frame++;
    return true;
}
