// The start screen's record: the choices on it, the hosts the finder heard, and what a choice or click asks for.
#pragma once

#include <cstdint>

constexpr int StartHostsShown = 8;
constexpr int StartTextSize = 64;
constexpr int StartReplaysShown = 5;

// The rows a player moves between; the LAN's hosts follow the last one.
enum StartRow : int32_t {
    StartRowHost,
    StartRowPlayers,
    StartRowBots,
    StartRowNick,
    StartRowWindow,
    StartRowSound,
    StartRowAddress,
    StartRowFirstHost,
};

enum class StartAction { None, Host, JoinAddress, JoinFound, WatchReplay, Quit };

struct StartHostRow {
    char nick[16];
    char address[24]; // dotted
    int32_t port;
    int32_t joined, max_players;
    int32_t in_match;
    int32_t full; // no place for a join: listed, never tried
};

// A recorded match: its line on the screen and its file.
struct StartReplayRow {
    char text[80];
    char path[512];
};

struct StartScreen {
    int32_t open;
    int32_t focus; // a StartRow, or StartRowFirstHost + i for the i-th host
    int32_t players;
    int32_t bots; // a BotLevel for the places no person takes
    int32_t resolution;
    int32_t sound_on;
    char nick[16];
    char address[StartTextSize];
    int32_t host_count;
    StartHostRow hosts[StartHostsShown];
    int32_t chosen_host;      // the host row a JoinFound action names
    char note[StartTextSize]; // why the screen came back ("The host left"), or empty
    // The newest replays, below the hosts; the driver fills them.
    int32_t replay_count;  // shown: as many of those found as fit
    int32_t replays_found;
    StartReplayRow replays[StartReplaysShown];
    int32_t chosen_replay; // the replay row a WatchReplay action names
};

extern StartScreen g_start;

// Opens the screen with the choices g_world.config holds; note may be empty.
void start_screen_open(const char* note);
// The choices a key makes (shell/start_keys.h reads the keys). The focus is kept on a row that exists first, since
// the host list may have shrunk under it.
void start_screen_keep_focus();
// The focus a row up (-1) or down (+1), round the ends.
void start_screen_step_focus(int step);
// The focused row's value a step down (-1) or up (+1), within its range.
void start_screen_change(int step);
// What a start on the focused row asks for (None without a nick, or on an empty address).
StartAction start_screen_select();
// A character onto the focused text row (nick or address) while it has room; nothing on other rows.
void start_screen_type(char c);
// The focused text row's last character taken off.
void start_screen_erase();
// A click on the row at index row (-1: none).
StartAction start_screen_click_row(int row);
// Puts the screen's choices into g_world.config for the action taken: a host of `players`, or a client of the
// address typed or the host chosen.
void start_screen_apply(StartAction action);
