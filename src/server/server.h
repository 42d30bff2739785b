// The dedicated server: one match always up, run by itself. Slot 0 is its own computer player; the lobby starts
// by itself, breaks end by themselves, a console on standard input steers it, and every event is one log line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/udp.h"
#include "world/world.h"

// A lobby that is ready starts after this long; the lobby line of our clients counts it down.
constexpr int64_t ServerCountdownMs = 10000;
// Console lines longer than this are refused whole.
constexpr int ServerLineMax = 256;

// What the server remembers of a slot's person, to log joins, leaves and rejoins as they happen.
struct ServerSlot {
    bool present;
    char nick[16];
    NetAddress address;
    int64_t since_ms; // seated in the lobby since; an idle person gets a position lobby_seconds after
};

struct Server {
    int64_t started_ms;
    std::string replays_dir; // --replays: where replays go once the match records them
    // The lobby.
    int64_t countdown_end_ms; // 0: no countdown
    int32_t countdown_said;   // the whole seconds last put on the lobby line
    bool start_pending;       // the countdown ran out, or the console said start
    bool start_forced;        // the console's start: idle people get positions, min_players is not asked
    int32_t saved_max_players; // without computer players the match shrinks to those present; 0: not shrunk
    // The match.
    int64_t break_since_ms;    // 0: not in a break
    bool continue_now;         // the console's start in a break
    int32_t matches;           // matches begun
    bool seen_in_game;
    int32_t seen_period, seen_blue, seen_red;
    bool seen_break;
    uint32_t seen_refusals;
    ServerSlot slots[MaxPlayers];
    bool quit;          // the console said quit
};

extern Server g_server;

// Opens the host on the settings in g_world.config: slot 0 named after the settings' nick. False (with an error
// logged) when the port cannot be bound.
bool server_start();
// One frame at the counter reading now_us (microseconds): the lobby's or the break's rules, the match or the
// lobby step, the log lines of what changed.
void server_frame(int64_t now_us);
// One console line; its answer is logged (a bad line gets exactly one line back).
void server_console(const std::string& line);
// The console line that was too long, cut: one line back.
void server_console_overlong(size_t length);
// The shutdown to every client, the replay's end, the socket closed.
void server_stop(const char* reason);

// Where replays attach (the replay recorder is its own piece): the match began, a frame was played, the server
// stops. Today they only note the folder.
void server_replay_match_begin();
void server_replay_frame();
void server_replay_end();
