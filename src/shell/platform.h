// The one door to the operating system: window, events, pixel surface, cursor, sound and time.
// Implemented twice, chosen at link time: platform_sdl.cpp for the game, platform_headless.cpp for
// tests and tools.
#pragma once

#include <cstdint>
#include <string>

enum class WindowEventType { KeyDown, KeyUp, Click, Close };

struct WindowEvent {
    WindowEventType type;
    int key;  // virtual-key code (KeyDown, KeyUp)
    int x, y; // surface pixels (Click)
};

// Opens the one window with a drawing area of width x height, not resizable. False when it cannot.
bool window_open(int width, int height, const char* title);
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

// Starts a WAV file asynchronously, stopping the one playing; a missing file plays nothing.
void sound_play_file(const char* path);

// A monotonic high-resolution counter and its ticks per second.
int64_t counter_now();
int64_t counter_frequency();

// Why window_open failed, one line for the player; empty when it did not.
const char* window_open_error();

// The folder that holds the running program, without a trailing separator; empty when unknown.
std::string platform_program_dir();
// The user's folder for the game's settings: $XDG_CONFIG_HOME/skarvel (else ~/.config/skarvel), on Windows
// %APPDATA%\Skarvel. Empty when unknown. It may not exist yet.
std::string platform_config_dir();
