// The link harness: per-peer copies of the core's records, swapped in around each peer's frame, and the
// datagram fabric the socket layer hands its calls to.
#include "net/link_harness.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "bots/bots.h"
#include "golden/golden.h"
#include "net/client.h"
#include "net/host.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/lobby.h"
#include "render/scene.h"
#include "shell/driver.h"
#include "shell/peer.h"
#include "shell/platform.h"
#include "shell/platform_headless.h"
#include "world/config.h"
#include "world/data_files.h"
#include "world/lobby_status.h"
#include "world/messages.h"
#include "world/outbox.h"
#include "world/start_screen.h"
#include "world/text.h"
#include "world/world.h"

// The core's data that every peer shares on purpose (each peer's own records are the program's list, in
// shell/peer.cpp): the pictures (loaded once, then only read); the constant tables, the binding defaults and the
// key and settings name tables (built once, then only read); the stick's heading_trig, a cache keyed by the exact
// heading bits, so any peer gets the same values; the tick's observer, set only by tools; the tick's lane switch
// and lane copies of the players, read from the records at a tick's start and written back at its end; the socket
// layer's backend, since the fabric serves everyone; the drawing's scratch and field picture (g_spans, g_polygon,
// g_field_canvas), which feed only pixels, never the match or the link: an 8 MB swap per peer frame would cost
// seconds; the controllers only the game's window feeds; the PNG writer's tables, never written. Likewise the
// drawing's glyph table (built from the font), span jobs and chosen rasteriser path, the masks' rectangles, the
// textures merged with their masks, the overlay's font strips and the frame count they are kept by (facts of the
// shared pictures), and the tools' switch for frames that skip their pixels. An optimised build may fold some of
// these tables into code; the check only asks that nothing writable is missing from both lists.
const char* const SharedRecords[] = {
    "(anonymous namespace)::g_glyphs", "(anonymous namespace)::g_jobs", "(anonymous namespace)::g_path",
    "(anonymous namespace)::g_kept_boxes", "(anonymous namespace)::g_kept_shown",
    "(anonymous namespace)::g_kept_strips", "(anonymous namespace)::g_picture_epoch", "g_draw_picture",
    "BitmapCatalogue", "BotLevelNames", "BloodImage", "BloodMask", "DigitFont", "BigFont", "ItemImages", "MinimapMask",
    "PlayerFrames", "PowerUpKinds", "PuckImage", "PuckMask", "SoundFiles", "TextFont",
    "(anonymous namespace)::TeamHeadings", "(anonymous namespace)::BotNames",
    "(anonymous namespace)::heading_trig", "(anonymous namespace)::ms_observer", "g_tick_scratch",
    "(anonymous namespace)::g_lanes",
    "ScaleModeNames", "(anonymous namespace)::s_pads",
    "stbiw__encode_png_line(unsigned char*, int, int, int, int, int, int, signed char*)::firstmap",
    "stbiw__encode_png_line(unsigned char*, int, int, int, int, int, int, signed char*)::mapping", "s_backend",
    "g_spans", "g_polygon", "g_field_canvas",
    // The links' dispatch tables of wire.h's message rows.
    "host_row(unsigned char)::Rows", "client_row(unsigned char)::Rows",
    // Settings, binding and lobby note tables, and the look-up's job, resolver seam and count of unfiled answers:
    // the stand-in resolver serves every peer, and no peer looks a name up.
    "(anonymous namespace)::PlainKeys", "(anonymous namespace)::config_keys()::table",
    "(anonymous namespace)::DefaultNames", "(anonymous namespace)::NameItems", "(anonymous namespace)::NoteTexts",
    "(anonymous namespace)::ActionNames", "(anonymous namespace)::NamedKeys", "(anonymous namespace)::PadAxisNames",
    "(anonymous namespace)::PadButtonNames", "bindings_default()::defaults", "key_name(int)::table",
    "(anonymous namespace)::s_job", "(anonymous namespace)::s_resolver",
    "(anonymous namespace)::s_unfiled"};

namespace {

// The host is 127.0.0.1, client k is 127.0.0.(1 + k); nothing of it reaches a real interface.
NetAddress peer_ip(int peer)
{
    return NetAddress{NetLoopback + (uint32_t)peer, 0};
}

struct FabricSocket {
    int owner = -1;
    bool open = true;
    bool bound = false;
    NetAddress local{0, 0};
    bool connected = false;
    NetAddress peer{0, 0};
    std::deque<std::pair<NetAddress, std::vector<uint8_t>>> queue;
};

struct Fabric {
    int current_peer = -1;
    uint16_t next_port = 49152;
    int64_t now_ms = 0;
    uint32_t random_state = 0x2545F491u; // tokens repeat run by run, as the golden hashes need
    std::vector<FabricSocket> sockets;
    std::vector<LinkDatagram> log;
};

Fabric* s_fabric;

FabricSocket* socket_of(int sock)
{
    if (!s_fabric || sock < 0 || sock >= (int)s_fabric->sockets.size()) return nullptr;
    FabricSocket& s = s_fabric->sockets[sock];
    return s.open ? &s : nullptr;
}

NetAddress source_of(FabricSocket& s)
{
    if (!s.bound) {
        s.bound = true;
        s.local = NetAddress{0, s_fabric->next_port++};
    }
    NetAddress a = s.local;
    if (a.ip == 0) a.ip = peer_ip(s.owner).ip;
    return a;
}

int fabric_open()
{
    FabricSocket s;
    s.owner = s_fabric->current_peer;
    s_fabric->sockets.push_back(std::move(s));
    return (int)s_fabric->sockets.size() - 1;
}

bool fabric_bind_address(int sock, NetAddress address)
{
    FabricSocket* s = socket_of(sock);
    if (!s || s->bound) return false;
    if (address.port == 0) address.port = s_fabric->next_port++;
    for (const FabricSocket& o : s_fabric->sockets) {
        if (o.open && o.bound && o.local.port == address.port && o.owner == s->owner) return false;
    }
    s->bound = true;
    s->local = address;
    return true;
}

uint16_t fabric_local_port(int sock)
{
    FabricSocket* s = socket_of(sock);
    return s && s->bound ? s->local.port : 0;
}

bool fabric_connect(int sock, NetAddress to)
{
    FabricSocket* s = socket_of(sock);
    if (!s) return false;
    source_of(*s);
    s->connected = true;
    s->peer = to;
    return true;
}

// Delivered at once, in sending order, to the socket listening at `to`, if any.
bool fabric_send_to(int sock, const uint8_t* data, int len, NetAddress to)
{
    FabricSocket* s = socket_of(sock);
    if (!s || len < 0) return false;
    NetAddress from = source_of(*s);
    std::vector<uint8_t> bytes(data, data + len);
    int to_peer = -1;
    for (FabricSocket& r : s_fabric->sockets) {
        if (!r.open || !r.bound || r.local.port != to.port) continue;
        NetAddress at = r.local;
        if (at.ip == 0) at.ip = peer_ip(r.owner).ip;
        if (at.ip != to.ip) continue;
        if (r.connected && !net_address_equal(r.peer, from)) continue;
        r.queue.emplace_back(from, bytes);
        to_peer = r.owner;
        break;
    }
    s_fabric->log.push_back(LinkDatagram{s->owner, to_peer, from, to, std::move(bytes)});
    return true;
}

bool fabric_send(int sock, const uint8_t* data, int len)
{
    FabricSocket* s = socket_of(sock);
    if (!s || !s->connected) return false;
    return fabric_send_to(sock, data, len, s->peer);
}

int fabric_receive(int sock, uint8_t* buffer, int cap, NetAddress* from)
{
    FabricSocket* s = socket_of(sock);
    if (!s || cap < 0 || s->queue.empty()) return -1;
    auto& [sender, bytes] = s->queue.front();
    int n = (int)bytes.size() < cap ? (int)bytes.size() : cap;
    if (n > 0) memcpy(buffer, bytes.data(), (size_t)n);
    if (from) *from = sender;
    s->queue.pop_front();
    return n;
}

// Nothing arrives while a peer waits: the others run only between its frames.
bool fabric_wait(int sock, int)
{
    FabricSocket* s = socket_of(sock);
    return s && !s->queue.empty();
}

void fabric_close(int sock)
{
    FabricSocket* s = socket_of(sock);
    if (!s) return;
    s->open = false;
    s->queue.clear();
}

int64_t fabric_now_ms()
{
    return s_fabric->now_ms;
}

// xorshift32: any fixed sequence will do.
uint32_t fabric_random32()
{
    uint32_t& x = s_fabric->random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

const UdpBackend FabricBackend = {fabric_open,    fabric_bind_address, fabric_local_port, fabric_connect,
                                  fabric_send_to, fabric_send,         fabric_receive,    fabric_wait,
                                  fabric_close,   fabric_now_ms,       fabric_random32};

uint64_t hash_direction(const std::vector<LinkDatagram>& log, bool from_host)
{
    uint64_t h = fnv1a(nullptr, 0);
    for (const LinkDatagram& d : log) {
        if ((d.from_peer == 0) != from_host) continue;
        uint32_t head[5] = {d.from.ip, d.from.port, d.to.ip, d.to.port, (uint32_t)d.bytes.size()};
        for (uint32_t v : head) {
            uint8_t le[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
            h = fnv1a(le, 4, h);
        }
        h = fnv1a(d.bytes.data(), d.bytes.size(), h);
    }
    return h;
}

} // namespace

LinkHarness::LinkHarness(int max_players, int clients, bool scripted_host)
{
    s_fabric = new Fabric;
    udp_set_backend(&FabricBackend);
    load_assets();
    uint16_t port = 0;
    if (scripted_host) {
        open_scripted(ScriptedHostPort);
        port = ScriptedHostPort;
    }
    for (int k = scripted_host ? 1 : 0; k <= clients; k++) {
        m_peers.emplace_back();
        m_peers.back().state = peer_records_new();
        enter(k);
        program_construct();
        config_defaults();
        g_world.config.bots = BotOff; // the scripted matches are played by people only
        g_world.config.max_players = k == 0 ? max_players : 0;
        g_world.config.sound_on = 0;
        if (k > 0) g_world.config.port = port;
        text_copy(g_world.config.host_name, "127.0.0.1");
        char nick[16];
        snprintf(nick, sizeof nick, k == 0 ? "Host" : "Guest%d", k);
        text_copy(g_world.config.nick, nick);
        window_open(g_world.config.width, g_world.config.height, "Skarvel");
        on_create();
        if (k == 0) port = g_host.port;
        leave(k);
    }
}

int LinkHarness::open_scripted(uint16_t port)
{
    int k = (int)m_peers.size();
    m_peers.emplace_back();
    m_peers.back().state = peer_records_new();
    m_peers.back().running = false;
    s_fabric->current_peer = k;
    int sock = fabric_open();
    fabric_bind_address(sock, NetAddress{0, port});
    s_fabric->current_peer = -1;
    m_peers.back().scripted_sock = sock;
    return k;
}

int LinkHarness::add_scripted_client()
{
    return open_scripted(0);
}

NetAddress LinkHarness::host_address() const
{
    for (const FabricSocket& s : s_fabric->sockets) {
        if (s.owner == 0 && s.open && s.bound) return NetAddress{peer_ip(0).ip, s.local.port};
    }
    return NetAddress{peer_ip(0).ip, 0};
}

void LinkHarness::send(int peer, NetAddress to, const std::vector<uint8_t>& bytes)
{
    fabric_send_to(m_peers[peer].scripted_sock, bytes.data(), (int)bytes.size(), to);
}

std::vector<LinkDatagram> LinkHarness::take(int peer)
{
    std::vector<LinkDatagram> got;
    FabricSocket* s = socket_of(m_peers[peer].scripted_sock);
    if (!s) return got;
    for (auto& [from, bytes] : s->queue) got.push_back(LinkDatagram{-1, peer, from, source_of(*s), bytes});
    s->queue.clear();
    return got;
}

LinkHarness::~LinkHarness()
{
    udp_set_backend(nullptr);
    delete s_fabric;
    s_fabric = nullptr;
}

void LinkHarness::enter(int peer)
{
    s_fabric->current_peer = peer;
    peer_records_swap(*m_peers[peer].state);
    // The headless platform has one surface: each peer draws into a fresh one of its own size.
    window_open(g_world.config.width, g_world.config.height, "Skarvel");
    if (g_fb.pixels) g_fb.pixels = surface_create(g_world.view.flipped);
}

void LinkHarness::leave(int peer)
{
    peer_records_swap(*m_peers[peer].state);
    s_fabric->current_peer = -1;
}

void LinkHarness::hold(int peer, std::vector<int> keys)
{
    m_peers[peer].held = std::move(keys);
}

void LinkHarness::click_position(int peer, int code)
{
    m_peers[peer].click_code = code;
}

void LinkHarness::close(int peer)
{
    m_peers[peer].close = true;
}

bool LinkHarness::running(int peer) const
{
    return m_peers[peer].running;
}

void LinkHarness::peer_frame(int k)
{
    Peer& p = m_peers[k];
    enter(k);
    // The window's events, as program_run hands them over: key changes, the click, a close.
    for (int key : p.pressed) {
        bool still = false;
        for (int h : p.held) still = still || h == key;
        if (!still) headless_push_event(WindowEvent{WindowEventType::KeyUp, key, 0, 0});
    }
    for (int key : p.held) headless_push_event(WindowEvent{WindowEventType::KeyDown, key, 0, 0});
    p.pressed = p.held;
    if (p.click_code >= 0) {
        int y = g_fb.height / 2 + lobby_row_offset(p.click_code % 2, p.click_code / 2) + LobbyRowHeight / 2;
        headless_push_event(WindowEvent{WindowEventType::Click, 0, g_fb.width / 2, y});
        p.click_code = -1;
    }
    if (p.close) headless_push_event(WindowEvent{WindowEventType::Close, 0, 0, 0});
    p.running = dispatch_window_events() && on_paint();
    leave(k);
}

void LinkHarness::frame(int ms)
{
    headless_advance_ms(ms);
    s_fabric->now_ms += ms;
    for (int k = 0; k < peers(); k++) {
        if (m_peers[k].running) peer_frame(k);
    }
}

void LinkHarness::frames(int count, int ms)
{
    for (int i = 0; i < count; i++) frame(ms);
}

const std::vector<LinkDatagram>& LinkHarness::log() const
{
    return s_fabric->log;
}

std::vector<std::string> LinkHarness::shared_record_names()
{
    return std::vector<std::string>(std::begin(SharedRecords), std::end(SharedRecords));
}

uint64_t LinkHarness::hash_host_to_clients() const
{
    return hash_direction(s_fabric->log, true);
}

uint64_t LinkHarness::hash_clients_to_host() const
{
    return hash_direction(s_fabric->log, false);
}
