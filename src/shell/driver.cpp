// Start-up, the frame loop, input handling and the switch between host and client.
#include "shell/driver.h"

#include <cstdio>

#include "bots/bots.h"
#include "match/facts.h"
#include "match/match.h"
#include "match/sound.h"
#include "net/client.h"
#include "net/host.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/overlay.h"
#include "render/scene.h"
#include "shell/platform.h"
#include "shell/settings.h"
#include "world/config.h"
#include "world/data_files.h"
#include "world/world.h"

static bool s_window_open;

static void records_construct()
{
    g_mode.is_host = 0;
    g_mode.quit_requested = 0;
    host_link_reset();
    client_link_reset();
    world_reset();
    bots_reset();
}

void program_construct()
{
    SettingsSource source;
    settings_read(CommandLine{}, &source);
    records_construct();
}

void frame_surface_create(bool flipped)
{
    g_fb.width = g_config.width;
    g_fb.height = g_config.height;
    g_fb.pixels = surface_create(flipped);
}

void sound_play()
{
    if (g_config.sound_on == 0) return;
    if (g_frame_sound < 1 || g_frame_sound > SoundEventCount) return;
    char path[600];
    data_file_path(path, sizeof path, SoundFiles[g_frame_sound - 1]);
    sound_play_file(path);
}

static void start_host(bool open_link)
{
    g_mode.is_host = 1;
    match_init();
    sound_collect();
    sound_play();
    faceoff_place();
    g_match.player_count = g_config.max_players;
    if (open_link) host_start();
    faceoff_place();
}

void mode_start_host()
{
    start_host(true);
}

void mode_start_host_offline()
{
    start_host(false);
}

void mode_start_client()
{
    g_mode.is_host = 0;
    match_init();
    sound_collect();
    sound_play();
    faceoff_place();
    client_start();
    faceoff_place();
}

void mode_stop()
{
    if (g_mode.quit_requested == 1) return;
    if (g_mode.is_host) {
        host_shutdown();
    } else {
        client_quit();
    }
    g_mode.quit_requested = 1;
}

void mode_step()
{
    if (g_link.host_in_game == 1 || g_link.client_in_game == 1) {
        if (g_mode.is_host) {
            // Computer players choose their keys from the world as the frame finds it, like the people's.
            bots_step();
            match_tick();
            sound_collect();
            sound_play();
            host_game_step();
            if (g_link.host_in_game == 0) g_mode.quit_requested = 1;
        } else {
            client_game_step();
            sound_play();
            if (g_link.client_in_game == 0) g_mode.quit_requested = 1;
        }
    } else if (g_mode.is_host) {
        host_lobby_step();
    } else {
        client_lobby_step();
    }
}

// A lobby row's click goes to this machine's link, which decides what it gets.
static void lobby_click(int code)
{
    if (code < 0) return;
    if (g_mode.is_host) {
        host_choose_position(code);
    } else {
        client_choose_position(code);
    }
}

void compose_frame()
{
    if (frame_prepare()) {
        surface_destroy();
        frame_surface_create(g_surface_flipped);
    }
    mode_step();
    facts_update();
    draw_frame_to_click();
    cursor_show(!match_running());
    lobby_click(frame_lobby_click());
    draw_frame_from_click();
    // The hints go over the finished frame; the classic setting shows the frame as the core draws it.
    if (!g_config.classic) draw_overlay();
    g_input.click_pending = 0;
}

void paint_frame()
{
    frame_timer_update(counter_now(), counter_frequency());
    compose_frame();
    surface_present();
}

void on_create()
{
    if (g_config.max_players > 0) {
        mode_start_host();
    } else {
        mode_start_client();
    }
    frame_surface_create(false);
    cursor_show(false);
}

void on_destroy()
{
    mode_stop();
    surface_destroy();
    g_fb.pixels = nullptr;
    cursor_show(true);
    window_close();
    s_window_open = false;
}

void on_key(int code, bool down)
{
    // B in the host's lobby steps the computer players' level on: off, easy, normal, hard, off. Only a press
    // counts, not the repeats of a held key.
    bool pressed = down && g_input.key_down[code & 0xFF] == 0;
    if (pressed && code == KeyB && g_mode.is_host == 1 && !match_running())
        g_config.bots = (g_config.bots + 1) % BotLevelCount;
    g_input.key_down[code & 0xFF] = down ? 1 : 0;
}

void on_click(int x, int y)
{
    g_input.click_pending = 1;
    g_input.click_x = x & 0xFFFF;
    g_input.click_y = y & 0xFFFF;
}

static int input_bits_from_keys()
{
    const uint8_t* k = g_input.key_down;
    int bits = 0;
    if (k[KeyLeft]) bits += InputLeft;
    if (k[KeyUp]) bits += InputUp;
    if (k[KeyRight]) bits += InputRight;
    if (k[KeyDown]) bits += InputDown;
    if (k[KeyZ]) bits += InputShoot;
    if (k[KeyX]) bits += InputSoftShot;
    if (k[KeyC]) bits += InputSwing;
    return bits;
}

bool on_paint()
{
    g_players[g_match.local_player].input_bits = input_bits_from_keys();
    if (g_input.key_down[KeyD]) {
        if (g_mode.is_host == 1) {
            g_match.sound_event = SoundLaugh;
        } else {
            client_taunt(SoundLaugh);
        }
    }
    if (g_input.key_down[KeyS] && g_link.lobby_state == LobbyReady) g_link.lobby_state = LobbyStartRequested;
    paint_frame();
    if (g_mode.quit_requested == 1) {
        on_destroy();
        return false;
    }
    return true;
}

bool dispatch_window_events()
{
    WindowEvent e;
    while (window_next_event(&e)) {
        switch (e.type) {
        case WindowEventType::KeyDown:
            on_key(e.key, true);
            break;
        case WindowEventType::KeyUp:
            on_key(e.key, false);
            break;
        case WindowEventType::Click:
            on_click(e.x, e.y);
            break;
        case WindowEventType::Close:
            on_destroy();
            return false;
        }
    }
    return true;
}

int program_run(const CommandLine& line)
{
    int status = settings_setup(line);
    if (status != 0) return status;
    records_construct();
    load_assets();
    // Without a window there is nothing to play in: say why and end.
    if (!window_open(g_config.width, g_config.height, "Skarvel")) {
        fprintf(stderr, "skarvel: %s\n", window_open_error());
        return 1;
    }
    s_window_open = true;
    on_create();
    while (s_window_open) {
        if (!dispatch_window_events()) break;
        if (!on_paint()) break;
    }
    return 0;
}
