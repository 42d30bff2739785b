// Settings: the eleven items of the settings file, then `key value` lines, checked, read and written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "world/bindings.h"

struct Config {
    char name_a[16];
    char name_b[16];
    char nick[16];
    int32_t unused_1;
    int32_t unused_2;
    char host_name[128];
    int32_t port;
    int32_t max_players;
    int32_t sound_on;
    int32_t resolution;
    int32_t width;
    int32_t height;
    int32_t clock_step;
    // From the key lines after the eleven items.
    char data_dir[256]; // "data": where bitmaps/ and sounds/ are; empty: looked for
    int32_t bots;       // a BotLevel: who plays the places no person takes
    int32_t classic;    // "classic 1": the picture exactly as the core draws it, without the hint overlay
    // How the picture fills the window, and whether the window starts fullscreen.
    int32_t scale; // a ScaleMode
    int32_t fullscreen;
    // The dedicated server's: frames a second, people needed before its lobby starts by itself, seconds before
    // an idle person gets a free position, seconds a break lasts. 0: the default (ServerDefaults).
    int32_t server_fps;
    int32_t min_players;
    int32_t lobby_seconds;
    int32_t break_seconds;
    // Replays: "record 0" records no match; "replays_kept N" keeps the newest N files (0: all).
    int32_t record = 1;
    int32_t replays_kept = 50;
    // "bind_ACTION KEY [KEY]" and "pad_ACTION SOURCE [SOURCE]": the keys and controller inputs of each action.
    Bindings bindings = bindings_default();
    bool operator==(const Config&) const = default;
};

// The skill of the computer players; BotOff: only people play.
enum BotLevel : int32_t {
    BotOff = 0,
    BotEasy = 1,
    BotNormal = 2,
    BotHard = 3,
};
constexpr int BotLevelCount = 4;
// The level's word in the settings and the scenario files: "off", "easy", "normal", "hard".
extern const char* const BotLevelNames[BotLevelCount];
// The level a word names, or -1.
int bot_level_from_name(const char* word);


// The lines after the eleven items, in file order, as read: --save writes them back, known keys with their
// current values, unknown ones as they were.
extern std::vector<std::string> g_config_lines;

// The settings file in the working folder, read first when it is there (the game's first home).
constexpr const char* ConfigPath = "system/config.cfg";
constexpr int DefaultPort = 27960;
constexpr int MaxPlayersSetting = 16;
constexpr int MaxClockStep = 1200000; // a whole period in one millisecond

// The shipped system/config.cfg, also used when the file is missing or unreadable.
constexpr const char* DefaultConfigText = "Player\n" // name_a
                                          "One\n"    // name_b
                                          "Skater\n" // nick
                                          "0\n"
                                          "0\n"
                                          "localhost\n"    // host to join
                                          "27960\n"        // port
                                          "1\n"            // max_players: a one-player host
                                          "1\n"            // sound_on
                                          "1\n"            // resolution: 794 x 556
                                          "10\n"           // clock_step: two minutes of play a period
                                          "bots normal\n"; // computer players fill the places left

// The server keys' values when the settings leave them out, and their ranges.
constexpr int32_t ServerFpsDefault = 60, ServerFpsMax = 1000;
constexpr int32_t MinPlayersDefault = 1;
constexpr int32_t LobbySecondsDefault = 30, BreakSecondsDefault = 20, ServerSecondsMax = 86400;
// The value in use: the setting, or its default when it is 0.
inline int32_t config_or(int32_t value, int32_t fallback)
{
    return value > 0 ? value : fallback;
}

struct Resolution {
    int32_t width, height;
};
extern const Resolution Resolutions[3];

// How the picture, drawn at its resolution, is scaled into a window of another size; the aspect is kept.
enum ScaleMode : int32_t {
    ScaleFit = 0,     // whole multiples from twice up, smooth below that
    ScaleInteger = 1, // the largest whole multiple that fits, black borders around it
    ScaleSmooth = 2,  // as large as fits, filtered
};
constexpr const char* ScaleModeNames[3] = {"fit", "integer", "smooth"};
// The mode named by text ("fit", "integer", "smooth"); false for any other text.
bool config_scale_from_name(const char* text, int32_t* mode);

// One line each: a value that was out of range and the default that replaced it.
using ConfigWarnings = std::vector<std::string>;

// Reads the items and key lines from text into g_world.config; items that cannot be read keep the values
// g_world.config had. Values out of range are replaced by their defaults, with a warning each.
void config_parse(const char* text, ConfigWarnings* warnings = nullptr);
// The shipped default settings: a one-player host.
void config_defaults();
// Reads the file at path over zeroed settings; false (and the defaults) when it cannot be read.
bool config_load(const char* path, ConfigWarnings* warnings);
// The settings as the file holds them: eleven lines, then the key lines.
std::string config_text();
// Writes config_text() to path, making its folder; false with a reason when it cannot.
bool config_write(const char* path, std::string* error);

// One `key value` line applied over g_world.config, as the file's lines are; false with the reason for a key
// nobody knows or a value it does not take.
bool config_apply_line(const std::string& line, std::string* why);

// The keys the `key value` lines may hold, in the order --save adds them.
std::vector<std::string> config_key_names();

// The checks the settings and the command line share.
bool config_name_valid(const char* word);      // one printable ASCII word of 1 to 15 characters
// A nick made from the operating system's user name: printable ASCII kept, spaces as '_', anything else left
// out, cut to 15. False (out untouched) when nothing is left.
bool config_nick_from_user(const char* user, char out[16]);
// Whether the nick is still the one every first run starts with.
bool config_nick_is_default();
bool config_host_valid(const char* host_text); // a host name or a dotted IPv4 address, up to 127 characters
bool config_port_valid(int64_t port);
// Sets the resolution and the window size it gives; false for an index outside the table.
bool config_set_resolution(int64_t resolution);
