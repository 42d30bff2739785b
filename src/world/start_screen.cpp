// The start screen's choices and their keys: moving between rows, changing values, typing a nick or address.
#include "world/start_screen.h"

#include <cstring>

#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

StartScreen g_start;

namespace {

constexpr int KeyBackspace = 8;
constexpr int KeyTab = 9;
constexpr int KeyEnter = 13;
constexpr int KeyPeriod = 190;
constexpr int KeyMinus = 189;

int row_count()
{
    return StartRowFirstHost + g_start.host_count;
}

// Nicks are one word of plain letters and digits; an address also takes dots and dashes (host names).
char typed_char(int code, bool shift, bool address)
{
    if (code >= 'A' && code <= 'Z') return shift ? (char)code : (char)(code - 'A' + 'a');
    if (code >= '0' && code <= '9') return (char)code;
    if (address && code == KeyPeriod) return '.';
    if (code == KeyMinus) return address || !shift ? '-' : '_';
    return 0;
}

void type_into(char* field, size_t cap, size_t max_len, int code, bool shift, bool address)
{
    size_t n = strlen(field);
    if (code == KeyBackspace) {
        if (n > 0) field[n - 1] = '\0';
        return;
    }
    char c = typed_char(code, shift, address);
    if (c == 0 || n >= max_len || n + 1 >= cap) return;
    field[n] = c;
    field[n + 1] = '\0';
}

void change(int row, int step)
{
    switch (row) {
    case StartRowPlayers:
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
    if (row >= StartRowFirstHost && row < row_count()) {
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
    g_start.players = g_world.config.max_players >= 1 && g_world.config.max_players <= MaxPlayersSetting ? g_world.config.max_players : 2;
    g_start.resolution = g_world.config.resolution >= 0 && g_world.config.resolution <= 2 ? g_world.config.resolution : 1;
    g_start.sound_on = g_world.config.sound_on != 0;
    g_start.bots = g_world.config.bots >= 0 && g_world.config.bots < BotLevelCount ? g_world.config.bots : BotOff;
    text_copy(g_start.nick, g_world.config.nick);
    if (g_world.config.max_players == 0) text_copy(g_start.address, g_world.config.host_name);
    text_copy(g_start.note, note ? note : "");
    g_start.focus = g_world.config.max_players == 0 ? StartRowAddress : StartRowHost;
}

StartAction start_screen_key(int code, bool shift)
{
    int rows = row_count();
    if (g_start.focus >= rows) g_start.focus = rows - 1;
    const Bindings& keys = g_world.config.bindings;
    if (binding_has_key(keys, ActBack, code)) return StartAction::Quit;
    if (binding_has_key(keys, ActMenuSelect, code)) return start_of(g_start.focus);
    if (binding_has_key(keys, ActMenuUp, code)) {
        g_start.focus = (g_start.focus + rows - 1) % rows;
        return StartAction::None;
    }
    if (binding_has_key(keys, ActMenuDown, code)) {
        g_start.focus = (g_start.focus + 1) % rows;
        return StartAction::None;
    }
    if (binding_has_key(keys, ActMenuLeft, code)) {
        change(g_start.focus, -1);
        return StartAction::None;
    }
    if (binding_has_key(keys, ActMenuRight, code)) {
        change(g_start.focus, +1);
        return StartAction::None;
    }
    if (g_start.focus == StartRowNick) type_into(g_start.nick, sizeof g_start.nick, 15, code, shift, false);
    if (g_start.focus == StartRowAddress) type_into(g_start.address, sizeof g_start.address, 63, code, shift, true);
    return StartAction::None;
}

StartAction start_screen_click_row(int row)
{
    if (row < 0 || row >= row_count()) return StartAction::None;
    g_start.focus = row;
    if (row == StartRowHost || row >= StartRowFirstHost) return start_of(row);
    change(row, +1);
    return StartAction::None;
}

void start_screen_apply(StartAction action)
{
    text_copy(g_world.config.nick, g_start.nick);
    g_world.config.sound_on = g_start.sound_on;
    g_world.config.resolution = g_start.resolution;
    g_world.config.width = Resolutions[g_start.resolution].width;
    g_world.config.height = Resolutions[g_start.resolution].height;
    if (action == StartAction::Host) {
        g_world.config.max_players = g_start.players;
        g_world.config.bots = g_start.bots;
    } else if (action == StartAction::JoinAddress) {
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
