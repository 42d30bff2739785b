// The one door to the operating system: window, events, pixel surface, cursor, sound and time.
// Implemented twice, chosen at link time: platform_sdl.cpp for the game, platform_headless.cpp for
// tests and tools.
#pragma once

#include <cstdint>
#include <string>

#include "world/config.h"

// Text is one printable ASCII character the keyboard typed, as its layout makes it (key holds it).
enum class WindowEventType { KeyDown, KeyUp, Click, Close, PadAdded, PadRemoved, PadButton, PadAxis, Text };

// A game controller's buttons and axes, in the order of SDL's game controller API.
enum PadButton : int {
    PadA,
    PadB,
    PadX,
    PadY,
    PadBack,
    PadGuide,
    PadStart,
    PadLeftStick,
    PadRightStick,
    PadLeftShoulder,
    PadRightShoulder,
    PadDpadUp,
    PadDpadDown,
    PadDpadLeft,
    PadDpadRight,
    PadButtonCount,
};
enum PadAxis : int { PadLeftX, PadLeftY, PadRightX, PadRightY, PadLeftTrigger, PadRightTrigger, PadAxisCount };

struct WindowEvent {
    WindowEventType type;
    int key;       // virtual-key code (KeyDown, KeyUp); a PadButton or PadAxis (PadButton, PadAxis); the character (Text)
    int x, y;      // picture pixels as shown (Click)
    int pad = 0;   // the controller, the same number from its PadAdded to its PadRemoved (Pad events)
    int value = 0; // 1 pressed, 0 released (PadButton); -32768..32767, down and right positive (PadAxis)
};

// Opens the one window with a drawing area of width x height, which the player may resize: the picture stays
// width x height and is scaled into it by scale (a ScaleMode), fullscreen on the desktop when asked. F11 and
// Alt+Enter toggle fullscreen. False when it cannot.
bool window_open(int width, int height, const char* title, int32_t scale = ScaleFit, bool fullscreen = false);
// Whether the window covers the desktop now.
bool window_fullscreen();
void window_close();
// Takes the next pending event without waiting; false when none is left.
bool window_next_event(WindowEvent* event);

// A width x height surface of 0x00RRGGBB pixels, pixel (x, y) at y * width + x. Flipped: shown
// upside down. The pointer changes at every creation.
uint32_t* surface_create(bool flipped);
void surface_destroy();
// Shows the surface in the window; waits for the display's refresh where it paces presents.
void surface_present();

void cursor_show(bool visible);

// The user's pictures folder: $XDG_PICTURES_DIR, else the one ~/.config/user-dirs.dirs names, else ~/Pictures;
// on Windows $XDG_PICTURES_DIR, else the user's Pictures. Empty when unknown. It may not exist yet.
std::string platform_pictures_dir();
// The pictures folder named in the text of a user-dirs.dirs file ("$HOME" replaced by home); "" when none.
// Only the file's first UserDirsMaxBytes are read.
constexpr size_t UserDirsMaxBytes = 65536;
std::string platform_user_dirs_pictures(const std::string& text, const std::string& home);
// The folder of the rejoin files (shell/rejoin_file.h): $XDG_RUNTIME_DIR/skarvel, else
// $XDG_CACHE_HOME/skarvel/rejoin, else ~/.cache/skarvel/rejoin; on Windows %LOCALAPPDATA%\Skarvel\rejoin.
// Empty when unknown. It may not exist yet.
std::string platform_rejoin_dir();

// Starts a WAV file asynchronously, stopping the one playing; a missing file plays nothing.
void sound_play_file(const char* path);

// A monotonic high-resolution counter and its ticks per second.
int64_t counter_now();
int64_t counter_frequency();

// Tells the player why the game cannot go on, in a message box with an OK button; returns once it is closed,
// at once where no box can be shown (no display; the headless platform).
void platform_alert(const char* title, const char* text);

// Why window_open failed, one line for the player; empty when it did not.
const char* window_open_error();

// The operating system's name of the user running the game (getpwuid, else $USER; on Windows GetUserNameW, else
// %USERNAME%), as it gives it (UTF-8); empty when unknown.
std::string platform_user_name();

// The folder that holds the running program, without a trailing separator; empty when unknown.
std::string platform_program_dir();
// The user's folder for the game's settings: $XDG_CONFIG_HOME/skarvel (else ~/.config/skarvel), on Windows
// %APPDATA%\Skarvel. Empty when unknown. It may not exist yet.
std::string platform_config_dir();
// The user's folder for what the game keeps (replays): $XDG_DATA_HOME/skarvel (else ~/.local/share/skarvel), on
// Windows %APPDATA%\Skarvel. Empty when unknown. It may not exist yet.
std::string platform_data_dir();
