// Start-up, the frame loop, input handling and the switch between host and client.
#include "shell/driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "bots/bots.h"
#include "match/facts.h"
#include "match/commands.h"
#include "match/match.h"
#include "match/sound.h"
#include "net/client.h"
#include "net/discovery.h"
#include "net/host.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/match_menu.h"
#include "render/overlay.h"
#include "render/scene.h"
#include "render/start_screen.h"
#include "shell/gamepad.h"
#include "shell/lan.h"
#include "shell/platform.h"
#include "shell/replay_record.h"
#include "shell/replay_viewer.h"
#include "shell/rejoin_file.h"
#include "shell/screenshot.h"
#include "shell/settings.h"
#include "shell/start_keys.h"
#include "world/chat.h"
#include "world/config.h"
#include "world/data_files.h"
#include "world/lobby_status.h"
#include "world/match_menu.h"
#include "world/messages.h"
#include "world/start_screen.h"
#include "world/text.h"
#include "world/world.h"

Driver g_driver;


static void records_reset()
{
    recorder_stop();
    g_world.mode.is_host = 0;
    g_world.mode.quit_requested = 0;
    host_link_reset();
    client_link_reset();
    finder_stop();
    world_reset();
    bots_reset();
    match_menu_close();
    // Mutes are this person's choice and outlive a match; the lines and the typing do not.
    const uint32_t muted = g_chat.muted;
    g_chat = Chat{};
    g_chat.muted = muted;
}

// Whether this machine can chat: our host, or a client whose host is ours (a plain host has no chat).
static bool chat_possible()
{
    if (g_start.open || g_world.mode.quit_requested) return false;
    return g_world.mode.is_host ? g_host.sock >= 0 : g_client.host_ours && g_client.token != 0;
}

// "/mute NICK" and "/unmute NICK": here only, or on the host for everybody.
static bool chat_command(const char* text)
{
    const bool mute = strncmp(text, "/mute ", 6) == 0, unmute = strncmp(text, "/unmute ", 8) == 0;
    if (!mute && !unmute) return false;
    const char* nick = text + (mute ? 6 : 8);
    for (int s = 0; s < g_world.match.player_count && s < MaxPlayers; s++) {
        if (strcmp(nick_text(g_world.players[s]).text, nick) != 0) continue;
        g_chat.muted = mute ? g_chat.muted | 1u << s : g_chat.muted & ~(1u << s);
        if (g_world.mode.is_host) host_chat_mute(s, mute);
    }
    return true;
}

// A line this machine's person says: through our host to everybody of ours (the host shows its own). False
// when the allowance held it back.
static bool chat_say(int flags, const char* text)
{
    if (!chat_text_valid(text, (int)strlen(text)) || chat_command(text)) return true;
    if (g_world.mode.is_host) return host_chat(0, flags, text) || (g_host.chat_muted & 1);
    // The host keeps the real allowance; this one spares sending what it would drop.
    if (!chat_rate_take(&g_chat.own_rate, g_chat.now_ms)) return false;
    if (client_chat(flags, text)) chat_add(g_world.match.local_player, flags,
                                            nick_text(g_world.players[g_world.match.local_player]).text, text);
    return true;
}

void program_construct()
{
    SettingsSource source;
    settings_read(CommandLine{}, &source);
    records_reset();
}

void frame_surface_create(bool flipped)
{
    g_fb.width = g_world.config.width;
    g_fb.height = g_world.config.height;
    g_fb.pixels = surface_create(flipped);
    g_driver.surface_flipped = flipped;
}

void sound_play()
{
    if (g_world.config.sound_on == 0) return;
    if (g_world.frame_sound < 1 || g_world.frame_sound > SoundEventCount) return;
    char path[600];
    data_file_path(path, sizeof path, SoundFiles[g_world.frame_sound - 1]);
    sound_play_file(path);
}

void program_set_settings_path(const char* path)
{
    text_copy(g_driver.settings_path, path ? path : "");
}

static void settings_save()
{
    if (!g_driver.settings_path[0]) return;
    std::string error;
    if (!config_write(g_driver.settings_path, &error)) fprintf(stderr, "skarvel: %s\n", error.c_str());
}

static void start_host(bool open_link)
{
    g_world.mode.is_host = 1;
    match_init();
    sound_collect();
    sound_play();
    faceoff_place();
    g_world.match.player_count = g_world.config.max_players;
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
    g_world.mode.is_host = 0;
    match_init();
    sound_collect();
    sound_play();
    faceoff_place();
    // Without a host named, the finder runs until one answers; the lobby shows that meanwhile.
    if (g_driver.join_lan && finder_start((uint16_t)(g_world.config.port & 0xFFFF))) {
        lobby_status_set(LobbyNote::LookingForGame);
        faceoff_place();
        return;
    }
    client_start();
    faceoff_place();
}

void mode_set_join_lan(bool on)
{
    g_driver.join_lan = on;
}

bool mode_looking_for_host()
{
    return g_finder.sock >= 0 && g_client.sock < 0 && !g_world.mode.is_host;
}

// The first host heard that has a place becomes the settings' host for this run, and the normal join follows.
static void look_for_host()
{
    finder_step();
    int first = 0;
    while (first < g_finder.count && !discovery_has_place(g_finder.hosts[first].answer)) first++;
    if (first == g_finder.count) return;
    const FoundHost& found = g_finder.hosts[first];
    uint32_t ip = found.address.ip;
    text_format(g_world.config.host_name, sizeof g_world.config.host_name, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF,
                (ip >> 8) & 0xFF, ip & 0xFF);
    g_world.config.port = found.address.port;
    finder_stop();
    client_start();
}

void mode_stop()
{
    recorder_stop();
    if (g_world.mode.quit_requested == 1) return;
    if (g_world.mode.is_host) {
        host_shutdown();
    } else {
        client_quit();
    }
    finder_stop();
    g_world.mode.quit_requested = 1;
}

void mode_step()
{
    if (g_world.link.host_in_game == 1 || g_world.link.client_in_game == 1) {
        if (g_world.mode.is_host) {
            // Computer players choose their keys from the world as the frame finds it, like the people's.
            if (match_paused()) {
                recorder_pre_tick();
                match_paused_frame();
                recorder_post_tick();
            } else {
                bots_step();
                recorder_pre_tick();
                match_tick();
                sound_collect();
                recorder_post_tick();
            }
            sound_play();
            host_game_step();
            if (g_world.link.host_in_game == 0) g_world.mode.quit_requested = 1;
        } else {
            client_game_step();
            sound_play();
            // A slot taken back by its own player sends this machine to the start screen instead.
            if (g_world.link.client_in_game == 0 && g_client.refusal != RefusalSlotTaken)
                g_world.mode.quit_requested = 1;
        }
    } else if (g_world.mode.is_host) {
        host_lobby_step();
    } else if (mode_looking_for_host()) {
        look_for_host();
    } else {
        client_lobby_step();
    }
}

static bool key_held(int action)
{
    for (uint8_t k : g_world.config.bindings.keys[action]) {
        if (k && g_input.key_down[k]) return true;
    }
    return false;
}

// A lobby row's click goes to this machine's link, which decides what it gets.
static void lobby_click(int code)
{
    if (code < 0) return;
    if (g_world.mode.is_host) {
        // K held: the host's person removes whoever holds the row.
        if (key_held(ActKick)) {
            g_input.kick_clicked = 1;
            host_kick_position(code);
        } else {
            host_choose_position(code);
        }
    } else {
        client_choose_position(code);
    }
}

void compose_frame()
{
    // The pictures are not changed from here to the frame's end, so facts worked out from them are kept.
    picture_frame_begin();
    const FrameStart start = match_frame_begin();
    frame_start_draw(start);
    if (start.view_turned) {
        surface_destroy();
        frame_surface_create(g_world.view.flipped != 0);
    }
    mode_step();
    facts_update();
    draw_frame_to_click();
    cursor_show(!match_running());
    lobby_click(frame_lobby_click());
    draw_frame_from_click();
    // The hints go over the finished frame; the classic setting shows the frame as the core draws it.
    if (!g_world.config.classic) draw_overlay();
    // The menu is no hint: it shows under the classic setting too, and a closed one draws nothing.
    draw_pause();
    draw_match_menu();
    g_input.click_pending = 0;
    commands_frame_end();
    picture_frame_end();
}

void paint_frame()
{
    const int64_t now = counter_now(), hz = counter_frequency();
    g_chat.now_ms = hz ? (int64_t)(now / hz * 1000 + now % hz * 1000 / hz) : 0;
    // The pause changes before the frame's start, so a replay finds it among the frame's outside bytes.
    if (g_world.mode.is_host) host_pause_step();
    recorder_frame_start(frame_timer_update(now, hz));
    compose_frame();
    surface_present();
}

void on_create()
{
    if (g_world.config.max_players > 0 && !g_driver.join_lan) {
        mode_start_host();
    } else {
        mode_start_client();
    }
    frame_surface_create(false);
    cursor_show(false);
    pads_reset();
    g_driver.screenshot_wanted = false;
}

void on_destroy()
{
    mode_stop();
    surface_destroy();
    g_fb.pixels = nullptr;
    cursor_show(true);
    window_close();
    g_driver.window_open = false;
}

void on_key(int code, bool down)
{
    // B in the host's lobby steps the computer players' level on: off, easy, normal, hard, off. Only a press
    // counts, not the repeats of a held key.
    bool pressed = down && g_input.key_down[code & 0xFF] == 0;
    const Bindings& keys = g_world.config.bindings;
    const bool typing = g_chat.typing != 0;
    if (!typing && pressed && binding_has_key(keys, ActBots, code & 0xFF) && g_world.mode.is_host == 1 && !match_running())
        g_world.config.bots = (g_world.config.bots + 1) % BotLevelCount;
    // K pressed and let go without a click on a row removes the newest client without a position (squatters
    // never take one).
    const bool kick = binding_has_key(keys, ActKick, code & 0xFF);
    if (kick && pressed) g_input.kick_clicked = 0;
    if (!typing && kick && !down && g_input.key_down[code & 0xFF] && !g_input.kick_clicked && g_world.mode.is_host == 1 &&
        !match_running())
        host_kick_position(-1);
    g_input.key_down[code & 0xFF] = down ? 1 : 0;
    if (!down) return;
    // The open chat line takes every key (B, S, D and the steering keys type).
    if (g_chat.typing) {
        const ChatKey k = chat_key(code & 0xFF);
        if (k == ChatKey::Send) {
            char text[ChatTextMax + 1];
            text_copy(text, g_chat.typed);
            const int flags = g_chat.typing_flags;
            chat_close();
            // Too fast: the line stays open with its text, so Enter a moment later sends it.
            if (!chat_say(flags, text)) {
                chat_open(flags);
                text_copy(g_chat.typed, text);
                g_chat.held_back = 1;
            }
        } else if (k == ChatKey::Cancel) {
            chat_close();
        }
        return;
    }
    // The host's person pauses the match and starts it again (P in the replay viewer is its own key there).
    if (!g_start.open && !g_menu.open && pressed && g_world.mode.is_host == 1 && match_running() &&
        binding_has_key(keys, ActPause, code & 0xFF)) {
        host_pause_request(0);
        return;
    }
    if (!g_start.open && !g_menu.open && pressed && chat_possible()) {
        // A letter, digit or space key that opens the line also types its character, which must not land in it.
        const int k = code & 0xFF;
        const char opener = (k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9') || k == KeySpace ? (char)k : 0;
        if (binding_has_key(keys, ActChat, k)) return chat_open(0, opener);
        if (binding_has_key(keys, ActTeamChat, k)) return chat_open(ChatTeamOnly, opener);
        for (int p = 0; p < 4; p++) {
            // A quick phrase said too fast is simply not said: it never opens the line over the match.
            if (binding_has_key(keys, ActPhrase1 + p, code & 0xFF)) {
                chat_say(0, ChatPhrases[p]);
                return;
            }
        }
    }
    if (g_start.open) {
        StartAction a = start_screen_key(code & 0xFF, g_input.key_down[KeyShift] != 0);
        if (a != StartAction::None) g_driver.start_action = a;
    } else if (binding_has_key(keys, ActBack, code & 0xFF)) {
        g_driver.escape_pressed = true;
    } else if (g_menu.open) {
        MenuAction a = match_menu_key(code & 0xFF);
        if (a != MenuAction::None) g_driver.menu_action = a;
    }
}

void on_click(int x, int y)
{
    if (g_start.open) {
        StartAction a = start_screen_click_row(start_screen_row_at(x, y));
        if (a != StartAction::None) g_driver.start_action = a;
        return;
    }
    // The open menu takes every click: none reaches the lobby or the match under it.
    if (g_menu.open) {
        MenuAction a = match_menu_choose(match_menu_item_at(x, y));
        if (a != MenuAction::None) g_driver.menu_action = a;
        return;
    }
    g_input.click_pending = 1;
    g_input.click_x = x & 0xFFFF;
    g_input.click_y = y & 0xFFFF;
}


// This machine's command: the held keys and every controller, through the binding table.
static Command local_command()
{
    PadCommand pad = pads_command();
    Command c{};
    // While the menu or the chat line is open no key acts on the game.
    if (g_menu.open || g_chat.typing) return c;
    int bits = pad.bits;
    for (int a = 0; a < InputActionCount; a++) {
        if (key_held(a)) bits |= 1 << a;
    }
    c.bits = (uint8_t)bits;
    c.taunt = key_held(ActTaunt) || pad.taunt ? SoundLaugh : 0;
    c.cont = key_held(ActContinue) || pad.cont ? 1 : 0;
    c.start = key_held(ActStart) || pad.start ? 1 : 0;
    return c;
}

void program_set_start_screen(bool open)
{
    g_driver.start_first = open;
}

void start_screen_enter(const char* note)
{
    start_screen_open(note);
    g_driver.start_action = StartAction::None;
    finder_start((uint16_t)(g_world.config.port & 0xFFFF));
    start_replays_fill();
    if (g_fb.pixels) surface_destroy();
    frame_surface_create(false);
    cursor_show(true);
}

void lobby_leave(const char* note)
{
    mode_stop();
    records_reset();
    g_driver.escape_pressed = false;
    start_screen_enter(note);
}

// The finder's hosts as the screen lists them.
static void start_hosts_update()
{
    int n = g_finder.count < StartHostsShown ? g_finder.count : StartHostsShown;
    for (int i = 0; i < n; i++) {
        const FoundHost& f = g_finder.hosts[i];
        StartHostRow& row = g_start.hosts[i];
        text_copy(row.nick, f.answer.nick);
        uint32_t ip = f.address.ip;
        text_format(row.address, sizeof row.address, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF,
                    ip & 0xFF);
        row.port = f.address.port;
        row.joined = f.answer.joined;
        row.max_players = f.answer.max_players;
        row.in_match = f.answer.state == DiscoveryMatch;
        row.full = !discovery_has_place(f.answer);
    }
    g_start.host_count = n;
}

// The chosen start: the settings written, the window re-made at its size, then the start as without the screen.
static bool start_screen_leave(StartAction action)
{
    int old_width = g_world.config.width, old_height = g_world.config.height;
    start_screen_apply(action);
    settings_save();
    finder_stop();
    g_start.open = 0;
    surface_destroy();
    g_fb.pixels = nullptr;
    if (g_world.config.width != old_width || g_world.config.height != old_height) {
        window_close();
        if (!window_open(g_world.config.width, g_world.config.height, "Skarvel", g_world.config.scale, g_world.config.fullscreen != 0)) {
            g_driver.window_open = false;
            return false;
        }
    }
    records_reset();
    g_driver.join_lan = false;
    on_create();
    return true;
}

// One frame of the start screen, paced by the finder's wait for answers.
static bool start_screen_paint()
{
    StartAction action = g_driver.start_action;
    g_driver.start_action = StartAction::None;
    if (action == StartAction::Quit) {
        finder_stop();
        g_start.open = 0;
        on_destroy();
        return false;
    }
    if (action == StartAction::WatchReplay) {
        bool closed = false;
        if (g_start.chosen_replay >= 0 && g_start.chosen_replay < g_start.replay_count)
            replay_view_in_window(g_start.replays[g_start.chosen_replay].path, &closed);
        if (closed) {
            finder_stop();
            g_start.open = 0;
            on_destroy();
            return false;
        }
        if (g_fb.pixels) surface_destroy();
        frame_surface_create(false);
        cursor_show(true);
        return true;
    }
    if (action != StartAction::None) return start_screen_leave(action);
    finder_wait(15);
    start_hosts_update();
    g_start.replay_count = std::min(g_start.replays_found, start_screen_replays_fit());
    draw_start_screen();
    surface_present();
    return true;
}

// The picture just presented, as the player sees it, into the pictures folder; the message ring says where.
static void screenshot_take()
{
    std::string error;
    std::string name = screenshot_save(g_fb.pixels, g_fb.width, g_fb.height, g_driver.surface_flipped, &error);
    // The folder too: the player has to find the file.
    std::string where = screenshot_path_for_player((std::filesystem::path(screenshot_dir()) / name).string());
    std::string text = name.empty() ? "Screenshot failed: " + error : "Screenshot saved: " + where;
    if (name.empty()) fprintf(stderr, "skarvel: %s\n", text.c_str());
    message_add(text.c_str());
}

bool on_paint()
{
    if (g_start.open) return start_screen_paint();
    // A controller's Back is Esc.
    if (pads_take_back()) g_driver.escape_pressed = true;
    if (g_driver.escape_pressed && !match_running()) {
        lobby_leave("");
        return true;
    }
    // In a match Esc opens the menu and, open, goes back in it.
    if (!match_running()) match_menu_close();
    if (g_driver.escape_pressed) g_menu.open ? match_menu_back() : match_menu_open();
    g_driver.escape_pressed = false;
    if (g_menu.open) {
        if (pads_take_pressed(ActMenuUp)) match_menu_move(-1);
        if (pads_take_pressed(ActMenuDown)) match_menu_move(1);
        if (pads_take_pressed(ActMenuSelect)) {
            MenuAction a = match_menu_choose(g_menu.focus);
            if (a != MenuAction::None) g_driver.menu_action = a;
        }
    }
    const MenuAction menu = g_driver.menu_action;
    g_driver.menu_action = MenuAction::None;
    if (menu == MenuAction::Leave) {
        lobby_leave("");
        return true;
    }
    if (menu == MenuAction::Quit) {
        on_destroy();
        return false;
    }
    if (!g_world.mode.is_host && g_client.host_left && !match_running()) {
        lobby_leave("The host left");
        return true;
    }
    if (!g_world.mode.is_host && g_client.refusal == RefusalSlotTaken && !match_running()) {
        lobby_leave("Your slot was taken back by its own player");
        return true;
    }
    // Controllers add to the keys: the same bits, taunt, start and continue whichever the player holds.
    const Command command = local_command();
    command_submit(g_world.match.local_player, command);
    if (command.taunt && g_world.mode.is_host != 1) client_taunt(command.taunt);
    // A host of ours (a dedicated server) ends a break when all of ours ask; a plain host hears nothing of it.
    if (command.cont && g_world.mode.is_host != 1 && g_world.facts.on_break == 1) client_continue();
    paint_frame();
    if (g_driver.screenshot_wanted) {
        g_driver.screenshot_wanted = false;
        screenshot_take();
    }
    // A window whose match the host ended goes back to the start screen; the headless tool's run ends.
    if (g_world.mode.quit_requested == 1 && g_driver.back_to_start && !g_world.mode.is_host &&
        g_client.host_ended_match) {
        lobby_leave("The host ended the match");
        return true;
    }
    if (g_world.mode.quit_requested == 1) {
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
            if (binding_has_key(g_world.config.bindings, ActScreenshot, e.key & 0xFF) && !g_input.key_down[e.key & 0xFF])
                g_driver.screenshot_wanted = true;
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
        case WindowEventType::PadAdded:
        case WindowEventType::PadRemoved:
        case WindowEventType::PadButton:
        case WindowEventType::PadAxis:
            pads_event(e);
            break;
        case WindowEventType::Text:
            chat_text((char)e.key);
            break;
        }
    }
    chat_events_done();
    return true;
}

int program_run(const CommandLine& line)
{
    int status = settings_setup(line);
    if (status != 0) return status;
    if (line.find) return lan_find_run((uint16_t)(g_world.config.port & 0xFFFF), FindListMs, stdout);
    if (line.verify) return replay_verify_run(line.replay.c_str(), stdout);
    SettingsSource source = settings_locate(line);
    program_set_settings_path(source.save_path.c_str());
    // A first run opens the start screen unless the flags already say what to play: no settings yet, or only
    // the ones shipped beside the program, which nobody chose.
    bool told = line.host_players > 0 || !line.join.empty() || line.join_lan;
    const bool first_run = (!source.found || source.shipped) && !told;
    program_set_start_screen(line.setup || first_run);
    // A first run proposes the user's own name, so a room of new players are not all the same nick.
    if (first_run && line.nick.empty() && config_nick_is_default())
        config_nick_from_user(platform_user_name().c_str(), g_world.config.nick);
    mode_set_join_lan(line.join_lan);
    records_reset();
    rejoin_store_install();
    load_assets();
    // Without a window there is nothing to play in: say why and end.
    if (!window_open(g_world.config.width, g_world.config.height, "Skarvel", g_world.config.scale, g_world.config.fullscreen != 0)) {
        fprintf(stderr, "skarvel: %s\n", window_open_error());
        return 1;
    }
    g_driver.window_open = true;
    if (!line.replay.empty()) return replay_view_run(line.replay.c_str());
    recorder_enable(true);
    g_driver.back_to_start = true;
    if (g_driver.start_first) {
        start_screen_enter("");
    } else {
        on_create();
    }
    while (g_driver.window_open) {
        if (!dispatch_window_events()) break;
        if (!on_paint()) break;
    }
    return 0;
}
