// The program's spine: start-up, the window's events, one frame per paint, and the host/client mode.
#pragma once

#include "shell/command_line.h"
#include "world/match_menu.h"
#include "world/start_screen.h"

// What the driver keeps between frames: set by the command line, the window's events and the frame itself.
struct Driver {
    bool window_open;
    bool join_lan;          // --join without a host: the finder looks for one
    bool start_first;       // the start screen opens before the first start
    bool escape_pressed;    // Esc (or a controller's Back), acted on at the next paint
    bool back_to_start;     // a match that ends for this machine leads back to the start screen (the window)
    MenuAction menu_action; // what the in-match menu asked for, acted on at the next paint
    StartAction start_action;
    bool screenshot_wanted; // taken once the frame in hand has been presented
    bool surface_flipped;   // the surface presented is the upside-down one
    char settings_path[512]; // where the start screen's choices are written; empty: nowhere
};
extern Driver g_driver;

// Constructs every record in start-up order, reading the settings file on the way (no flags).
void program_construct();
// The whole life of the program: the settings with the command line's flags, the records, the pictures, the
// window, then frames until it closes. The exit status: 0 after play, 1 when there is no window, 2 when the
// settings named cannot be read.
int program_run(const CommandLine& line);

// The start screen: program_run opens it first when asked (the first run, --setup); Esc in the lobby and a
// host that left the lobby lead back to it. Its choice becomes the settings and the normal start follows.
void program_set_start_screen(bool open);
void start_screen_enter(const char* note);
// Leaves the lobby properly (our client's leave, our host's shutdown), resets every record and opens the
// start screen with note.
void lobby_leave(const char* note);
// Where the start screen's choices are written when a start is chosen; empty: nowhere.
void program_set_settings_path(const char* path);

// Window messages.
void on_create();
void on_destroy();
void on_key(int code, bool down);
void on_click(int x, int y);
// One paint: input bits, taunt and start keys, paint_frame, the quit test. False once the window is gone.
bool on_paint();

// Hands the window's queued events to their handlers; false once the window has been closed.
bool dispatch_window_events();

// One frame after the keys are read: frame timer, compose_frame, present.
void paint_frame();
// The frame between timer and present: preparation (and a re-made surface when the mirror turned), the mode
// step, the overlay's facts, the drawing with the lobby click acted on just after its row, the hint overlay
// unless the settings ask for the classic picture, the click cleared.
void compose_frame();
void mode_start_host();
// The host's start without its link: no socket is opened (the trace tool runs matches so).
void mode_start_host_offline();
void mode_start_client();
// A client start that joins the first host the LAN finder hears instead of the settings' host.
void mode_set_join_lan(bool on);
bool mode_looking_for_host();
void mode_stop();
void mode_step();

// Starts frame_sound's file when sounds are on; 0 and unknown codes play nothing.
void sound_play();

// Re-makes the frame's pixel surface, flipped or not.
void frame_surface_create(bool flipped);
