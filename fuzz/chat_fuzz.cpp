// Fuzzes chat on the host in a match: lines from every kind of slot through the receive loop (and lines with
// the right token made from the input, so the fuzzer gets past it), mutes, and the typed line's keys. What it
// holds: a line goes only to seated clients of ours other than its sender, with their token, readable and
// valid; no sender gets more to anyone than the burst and one a second; the shown and typed lines stay text.
#include <cstring>

#include "fuzz_socket.h"
#include "host_fuzz.h"
#include "match/match.h"
#include "match/sound.h"
#include "net/host.h"
#include "world/chat.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

constexpr int FrameSender = 0xFD; // ends a frame of bytes[0] * 10 ms
constexpr int TokenSender = 0xFE; // slot, flags, text: a chat line with that slot's token
constexpr int KeySender = 0xFC;   // each byte: a key or a character for the typed line
constexpr int MuteSender = 0xFB;  // slot, on: the host's mute for everyone
constexpr int Count = 6;

static int relayed[Count][Count]; // lines from slot s sent to slot j
static int64_t started_ms;

static void start_match(uint8_t setup)
{
    world_reset();
    config_defaults();
    g_world.config.sound_on = 0;
    g_world.config.max_players = Count;
    messages_reset();
    host_link_reset();
    g_chat = Chat{};
    fuzz_socket_install();
    g_world.mode.is_host = 1;
    match_init();
    fuzz_host_in_match(Count, setup);
    memset(relayed, 0, sizeof relayed);
    started_ms = g_fuzz_socket.now_ms;
}

static int slot_at(const NetAddress& a)
{
    for (int s = 1; s < Count; s++) {
        if (net_address_equal(g_host.peer_address[s], a)) return s;
    }
    return -1;
}

static void check_sent()
{
    for (const FuzzPacket& p : g_fuzz_socket.sent) {
        if (p.bytes.empty() || p.bytes[0] != WireChat) continue;
        const int to = slot_at(p.peer);
        fuzz_check(to > 0);
        const HostSeat& seat = g_host.seat[to];
        fuzz_check(seat.ours && seat.token != 0);
        const int len = (int)p.bytes.size();
        fuzz_check(token_carried(p.bytes.data(), len, 1, seat.token));
        ChatMsg m;
        fuzz_check(chat_decode(p.bytes.data(), len - TokenSize, &m) == len - TokenSize);
        fuzz_check(m.slot >= 0 && m.slot < Count && m.slot != to);
        fuzz_check(chat_text_valid(m.text, (int)strlen(m.text)));
        fuzz_check(!(g_host.chat_muted >> m.slot & 1));
        relayed[m.slot][to]++;
        fuzz_check(relayed[m.slot][to] <= ChatBurst + 1 + (g_fuzz_socket.now_ms - started_ms) / ChatRefillMs);
    }
    g_fuzz_socket.sent.clear();
    fuzz_check(g_chat.count >= 0 && g_chat.count <= ChatLinesKept);
    for (int i = 0; i < g_chat.count; i++) {
        const ChatLine& l = g_chat.lines[i];
        fuzz_check(fuzz_text_ok(l.text, sizeof l.text) && chat_text_valid(l.text, (int)strlen(l.text)));
        fuzz_check(fuzz_text_ok(l.nick, sizeof l.nick));
    }
    fuzz_check(fuzz_text_ok(g_chat.typed, sizeof g_chat.typed) && strlen(g_chat.typed) <= (size_t)ChatTextMax);
    for (const char* c = g_chat.typed; *c; c++) fuzz_check(*c >= 32 && *c <= 126);
}

static void frame(int frame_ms)
{
    g_world.match.frame_ms = frame_ms % 101;
    g_fuzz_socket.now_ms += frame_ms;
    g_chat.now_ms = g_fuzz_socket.now_ms;
    match_tick();
    sound_collect();
    host_game_step();
    check_sent();
}

static void tokened_line(const uint8_t* bytes, int len)
{
    if (len < 2) return;
    const int slot = 1 + bytes[0] % (Count - 1);
    std::vector<uint8_t> d = {WireChat, (uint8_t)slot, bytes[1]};
    d.insert(d.end(), bytes + 2, bytes + len);
    d.push_back(0);
    const uint32_t token = g_host.seat[slot].token;
    for (int i = 0; i < TokenSize; i++) d.push_back((uint8_t)(token >> (8 * i)));
    fuzz_socket_push(d.data(), (int)d.size(), fuzz_sender_address(slot));
}

static void keys(const uint8_t* bytes, int len)
{
    for (int i = 0; i < len; i++) {
        const uint8_t b = bytes[i];
        if (b == 0xF0) chat_open(0, 'T');
        else if (b == 0xF1) chat_close();
        else if (b & 0x80) (void)chat_key(b & 0x7F);
        else chat_text((char)b);
        if (b == 0xF2) chat_events_done();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    start_match(size > 0 ? data[0] : 0x1F);
    FuzzDatagrams in{data, size, size > 0 ? 1u : 0u};
    int sender, len;
    const uint8_t* bytes;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        if (sender == FrameSender) {
            frame(len > 0 ? bytes[0] * 10 : 16);
        } else if (sender == TokenSender) {
            tokened_line(bytes, len);
        } else if (sender == KeySender) {
            keys(bytes, len);
        } else if (sender == MuteSender) {
            if (len >= 2) host_chat_mute(bytes[0] % 40 - 4, bytes[1] & 1);
        } else {
            fuzz_socket_push(bytes, len, fuzz_sender_address(sender & 15));
        }
    }
    frame(16);
    udp_set_backend(nullptr);
    return 0;
}
