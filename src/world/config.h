// Settings: the eleven items of system/config.cfg.
#pragma once

#include <cstdint>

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
    // How the picture fills the window, and whether the window starts fullscreen.
    int32_t scale; // a ScaleMode
    int32_t fullscreen;
};

extern Config g_config;

constexpr const char* ConfigPath = "system/config.cfg";
constexpr int DefaultPort = 27960;
constexpr int MaxPlayersSetting = 16;

// The shipped system/config.cfg, also used when the file is missing or unreadable.
constexpr const char* DefaultConfigText = "Player\n" // name_a
                                          "One\n"    // name_b
                                          "Skater\n" // nick
                                          "0\n"
                                          "0\n"
                                          "localhost\n" // host to join
                                          "27960\n"     // port
                                          "1\n"         // max_players: a one-player host
                                          "1\n"         // sound_on
                                          "1\n"         // resolution: 794 x 556
                                          "10\n";       // clock_step: two minutes of play a period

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
// One `key value` setting of those after the eleven items ("scale fit|integer|smooth", "fullscreen 0|1"), as the
// file and the command line give it; false for a key or value it does not take, which leaves the settings.
bool config_key_set(const char* key, const char* value);

// Reads ConfigPath into g_config; a missing file gives the shipped defaults.
void config_read();
// Reads the items from text; items that cannot be read keep the values g_config had.
void config_parse(const char* text);
// The shipped default settings: a one-player host.
void config_defaults();
