// The start screen's choices: moving between rows, changing values, typing a nick or address, what a start asks
// for and the settings it leaves. The keys that make them are read in shell/start_keys.cpp.
#include "world/start_screen.h"

#include <cstring>

#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

// Holds the start screen's state in g_start and turns moves, clicks and typing into changes of it.
// Opening fills the record from g_world.config; nothing goes back until start_screen_apply. Rows
// form one numbered list, the fixed ones first, then the hosts, then the replays, and focus is an
// index into it. Selecting or clicking a row yields a StartAction and, for a host or replay,
// records which one was chosen, so it has to come before start_screen_apply.
StartScreen g_start;

namespace {

int row_count()
{
    return StartRowFirstHost + g_start.host_count + g_start.replay_count;
}

void change(int row, int step)
{
    switch (row) {
    case StartRowPlayers:
        // Shifted to count from 0 for the wrap and back again: from 1, a step of -1 gives
        // MaxPlayersSetting. Adding the range first keeps the dividend from going negative, where
        // % would give a negative result.
        g_start.players = (g_start.players - 1 + step + MaxPlayersSetting) % MaxPlayersSetting + 1;
        break;
    case StartRowBots:
        g_start.bots = (g_start.bots + step + BotLevelCount) % BotLevelCount;
        break;
    case StartRowWindow:
        g_start.resolution = (g_start.resolution + step + 3) % 3;
        break;
    case StartRowSound:
        g_start.sound_on = !g_start.sound_on;
        break;
    default:
        break;
    }
}

StartAction start_of(int row)
{
    int first_replay = StartRowFirstHost + g_start.host_count;
    // Replays are tested before hosts because their rows also pass the host test below. With 3
    // hosts the replays begin at row 10, so row 11 is replay 1.
    if (row >= first_replay && row < row_count()) {
        g_start.chosen_replay = row - first_replay;
        return StartAction::WatchReplay;
    }
    if (row >= StartRowFirstHost && row < row_count()) {
        // A full host leaves chosen_host as it was and only sets the note, so the screen stays
        // open with a reason to show.
        if (g_start.hosts[row - StartRowFirstHost].full) {
            text_copy(g_start.note, "That game is full");
            return StartAction::None;
        }
        g_start.chosen_host = row - StartRowFirstHost;
        return StartAction::JoinFound;
    }
    if (row == StartRowAddress) return g_start.address[0] ? StartAction::JoinAddress : StartAction::None;
    // A nick is needed to play at all.
    return g_start.nick[0] ? StartAction::Host : StartAction::None;
}

} // namespace

void start_screen_open(const char* note)
{
    g_start = StartScreen{};
    g_start.open = 1;
    // A stored value outside 1 to MaxPlayersSetting becomes 2; that includes 0, which marks a
    // configuration last used to join.
    g_start.players = g_world.config.max_players >= 1 && g_world.config.max_players <= MaxPlayersSetting ? g_world.config.max_players : 2;
    g_start.resolution = g_world.config.resolution >= 0 && g_world.config.resolution <= 2 ? g_world.config.resolution : 1;
    g_start.sound_on = g_world.config.sound_on != 0;
    g_start.bots = g_world.config.bots >= 0 && g_world.config.bots < BotLevelCount ? g_world.config.bots : BotOff;
    text_copy(g_start.nick, g_world.config.nick);
    if (g_world.config.max_players == 0) text_copy(g_start.address, g_world.config.host_name);
    text_copy(g_start.note, note ? note : "");
    g_start.focus = g_world.config.max_players == 0 ? StartRowAddress : StartRowHost;
}

void start_screen_keep_focus()
{
    const int rows = row_count();
    // The fixed rows are there even with no hosts or replays, so rows - 1 is a valid row.
    if (g_start.focus >= rows) g_start.focus = rows - 1;
}

void start_screen_step_focus(int step)
{
    const int rows = row_count();
    // Adding rows first lets a step of -1 from row 0 land on the last row.
    g_start.focus = (g_start.focus + rows + step) % rows;
}

void start_screen_change(int step)
{
    change(g_start.focus, step);
}

StartAction start_screen_select()
{
    return start_of(g_start.focus);
}

namespace {

// The focused row's text, with its size and longest length; null on a row that takes no typing.
char* focused_text(size_t* cap, size_t* max_len)
{
    if (g_start.focus == StartRowNick) {
        *cap = sizeof g_start.nick;
        *max_len = 15;
        return g_start.nick;
    }
    if (g_start.focus == StartRowAddress) {
        *cap = sizeof g_start.address;
        *max_len = 63;
        return g_start.address;
    }
    return nullptr;
}

} // namespace

void start_screen_type(char c)
{
    size_t cap = 0, max_len = 0;
    char* field = focused_text(&cap, &max_len);
    if (!field) return;
    const size_t n = strlen(field);
    // Two bounds apply: the row's own length limit, and room in the array for both the character
    // and its terminator.
    if (c == 0 || n >= max_len || n + 1 >= cap) return;
    field[n] = c;
    field[n + 1] = '\0';
}

void start_screen_erase()
{
    size_t cap = 0, max_len = 0;
    char* field = focused_text(&cap, &max_len);
    if (!field) return;
    const size_t n = strlen(field);
    if (n > 0) field[n - 1] = '\0';
}

StartAction start_screen_click_row(int row)
{
    if (row < 0 || row >= row_count()) return StartAction::None;
    g_start.focus = row;
    // Only the host row and the listed games and replays act on a click; the address row just
    // takes the focus, since change ignores it.
    if (row == StartRowHost || row >= StartRowFirstHost) return start_of(row);
    change(row, +1);
    return StartAction::None;
}

void start_screen_apply(StartAction action)
{
    text_copy(g_world.config.nick, g_start.nick);
    g_world.config.sound_on = g_start.sound_on;
    g_world.config.resolution = g_start.resolution;
    // The index is used unchecked: it relies on start_screen_open and change keeping resolution
    // within 0 to 2.
    g_world.config.width = Resolutions[g_start.resolution].width;
    g_world.config.height = Resolutions[g_start.resolution].height;
    if (action == StartAction::Host) {
        g_world.config.max_players = g_start.players;
        g_world.config.bots = g_start.bots;
    } else if (action == StartAction::JoinAddress) {
        // Zero marks a client, and start_screen_open reads it back to refill the address and focus
        // its row.
        g_world.config.max_players = 0;
        text_copy(g_world.config.host_name, g_start.address);
    } else if (action == StartAction::JoinFound && g_start.chosen_host >= 0 &&
               g_start.chosen_host < g_start.host_count) {
        const StartHostRow& h = g_start.hosts[g_start.chosen_host];
        g_world.config.max_players = 0;
        text_copy(g_world.config.host_name, h.address);
        g_world.config.port = h.port;
    }
}
