// The dedicated server's rules: the lobby that starts by itself, breaks that end by themselves, the console's
// commands and the log of what happens.
#include "server/server.h"
#include "shell/replay_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bots/bots.h"
#include "match/commands.h"
#include "match/match.h"
#include "match/sound.h"
#include "net/host.h"
#include "server/log.h"
#include "world/config.h"
#include "world/text.h"

// Each server_frame runs the rules of the current state, then the match or lobby step, and last
// watch, which compares the world with the seen_ fields and slots kept here and logs the
// differences. Console commands act at once or leave flags such as start_forced and continue_now,
// which lobby_rules and break_rules pick up in a later frame. Both sides change g_server, g_world
// and g_host without a lock, so they must run one after the other. server_start has to succeed
// first, and server_stop ends the run.
Server g_server;

namespace {

const char* const RefusalNames[] = {"none", "lobby_full", "match_running", "bad_name", "not_in_lobby"};

std::string address_text(NetAddress a)
{
    // The longest text is 15 characters of address, a colon and 5 digits of port: 22 bytes with
    // the closing zero. The top byte of ip is the first number.
    char text[32];
    snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a.ip >> 24, (a.ip >> 16) & 0xFF, (a.ip >> 8) & 0xFF, a.ip & 0xFF,
             (unsigned)a.port);
    return text;
}

std::string nick_of(int slot)
{
    return nick_text(g_world.players[slot]).text;
}

bool in_match()
{
    return g_world.link.host_in_game == 1;
}

// A break is still part of the match and in_match is true as well, so code that tells the two
// apart asks in_break first.
bool in_break()
{
    int32_t phase = g_world.match.phase_timer;
    return in_match() && (phase == PhaseHold || phase == PhaseHold + 1);
}

// A person holds the slot: seated, not gone, not replaced by the computer.
bool person_in(int slot)
{
    if (slot < 1 || slot >= g_world.link.joined_count || slot > MaxPlayers) return false;
    const HostSeat& seat = g_host.seat[slot];
    return seat.taken && !seat.left && !bot_plays(slot);
}

int people_count()
{
    int n = 0;
    for (int j = 1; j < MaxPlayers; j++) n += person_in(j) ? 1 : 0;
    return n;
}

// The level slot 0 and the places left play at: the settings', normal when they are off.
int32_t own_level()
{
    int32_t level = g_world.config.bots;
    return level > BotOff && level < BotLevelCount ? level : BotNormal;
}

const char* level_name(int32_t level)
{
    return level >= 0 && level < BotLevelCount ? BotLevelNames[level] : "off";
}

void reply(const std::string& text)
{
    log_event("reply", {{"text", text}});
}

void lobby_line(const char* text)
{
    host_lobby_text(text);
}

// lobby_rules calls this on every frame that is not ready; the early return logs the stop once,
// and only when a countdown was running.
void countdown_stop(const char* why)
{
    if (g_server.countdown_end_ms == 0) return;
    g_server.countdown_end_ms = 0;
    g_server.countdown_said = 0;
    lobby_line("");
    log_event("countdown_stopped", {{"reason", why}});
}

void shrink_undo()
{
    if (g_server.saved_max_players == 0) return;
    g_world.config.max_players = g_server.saved_max_players;
    g_world.match.player_count = g_server.saved_max_players;
    g_server.saved_max_players = 0;
}

// The lobby's own rules: idle people placed, the countdown while everyone present has a position and enough are in,
// then the start asked for through slot 0's command, as the host's own player asks for it.
void lobby_rules(int64_t now)
{
    int people = 0;
    bool all_placed = true;
    const int64_t idle_ms = (int64_t)config_or(g_world.config.lobby_seconds, LobbySecondsDefault) * 1000;
    for (int j = 1; j < MaxPlayers; j++) {
        if (!person_in(j)) continue;
        people++;
        Player& p = g_world.players[j];
        if (p.position_code >= 0) continue;
        // watch fills present and since_ms at the end of a frame, so someone seated since then is
        // not idle yet, whatever an older since_ms says.
        bool idle = g_server.slots[j].present && now - g_server.slots[j].since_ms >= idle_ms;
        // host_place is tried only when the person's time is up or the start is forced. If it
        // fails, the person holds the start back and is tried again next frame.
        if ((idle || g_server.start_forced) && host_place(j)) {
            log_event("placed", {{"slot", j}, {"nick", nick_of(j)}, {"position", RoleLabels[p.position_code & 7]}});
        } else {
            all_placed = false;
        }
    }
    const bool bots = g_world.config.bots != BotOff;
    const int min_people = config_or(g_world.config.min_players, MinPlayersDefault);
    // A forced start waives only min_people: everyone still needs a position, and without computer
    // players there must still be no hole.
    const bool ready = all_placed && (people >= min_people || g_server.start_forced) && (bots || !host_has_hole());
    if (!ready) {
        countdown_stop(people < min_people ? "too_few_players" : "positions");
        // The lobby stopped being ready after the countdown ran out: the start is withdrawn and a
        // shrunk match size restored, so the next countdown begins afresh. A forced start stays
        // pending and goes ahead on the first ready frame.
        if (g_server.start_pending && !g_server.start_forced) {
            g_server.start_pending = false;
            shrink_undo();
        }
        return;
    }
    if (!g_server.start_pending) {
        if (g_server.countdown_end_ms == 0) {
            g_server.countdown_end_ms = now + ServerCountdownMs;
            log_event("countdown", {{"seconds", (int)(ServerCountdownMs / 1000)}, {"players", people}});
        }
        // Rounds up to whole seconds: 10000 ms left gives 10999 / 1000 = 10, and 1 ms still gives
        // 1. At the deadline it is 0, which is not shown. Comparing with countdown_said changes
        // the lobby line once a second instead of every frame.
        int left = (int)((g_server.countdown_end_ms - now + 999) / 1000);
        if (left != g_server.countdown_said && left > 0) {
            g_server.countdown_said = left;
            char text[64];
            text_format(text, sizeof text, "The match starts in %d s", left);
            lobby_line(text);
        }
        if (now < g_server.countdown_end_ms) return;
        g_server.start_pending = true;
    }
    if (g_world.players[0].position_code < 0) host_place(0);
    // This can run on several frames before the match is under way, so the size is saved only
    // once. With 16 places and 5 joined, the first pass saves 16 and sets 5; a second save would
    // store the 5 and lose the 16.
    if (!bots && g_server.saved_max_players == 0) {
        // Nobody fills the empty places: the match is for those present.
        g_server.saved_max_players = g_world.config.max_players;
        g_world.config.max_players = g_world.link.joined_count;
        g_world.match.player_count = g_world.link.joined_count;
    }
    // Submitted again on every ready frame, since start_pending stays set until match_started
    // clears it. The bits slot 0 already holds are carried along; the other fields start empty.
    Command start{};
    start.bits = g_world.commands[0].bits;
    start.start = 1;
    command_submit(0, start);
    g_world.commands[0].start = 0;
}

// A break ends after break_seconds, or once every person of ours still here has asked to go on.
void break_rules(int64_t now)
{
    if (!in_break()) {
        g_server.break_since_ms = 0;
        return;
    }
    // First frame of the break: requests left over from play or from an earlier break are dropped,
    // so they cannot end this one.
    if (g_server.break_since_ms == 0) {
        g_server.break_since_ms = now;
        g_host.continue_asked = 0;
        g_server.continue_now = false;
    }
    int ours = 0;
    bool all_asked = true;
    for (int j = 1; j < MaxPlayers; j++) {
        if (!person_in(j) || !g_host.seat[j].ours) continue;
        ours++;
        // The shift binds tighter than the &, so this reads bit j: with continue_asked at 6,
        // binary 110, slots 1 and 2 have asked.
        all_asked = all_asked && (g_host.continue_asked >> j & 1u);
    }
    const int64_t break_ms = (int64_t)config_or(g_world.config.break_seconds, BreakSecondsDefault) * 1000;
    // The console goes before the players and the players before the clock, so one reason is
    // logged. The ours > 0 test matters because all_asked stays true when there is nobody to ask;
    // without it such a break would end on its first frame.
    const char* why = nullptr;
    if (g_server.continue_now) {
        why = "console";
    } else if (ours > 0 && all_asked) {
        why = "players";
    } else if (now - g_server.break_since_ms >= break_ms) {
        why = "time";
    }
    if (!why) return;
    log_event("break_end", {{"reason", why}, {"period", (int)g_world.match.period}});
    // match_tick runs later in the same frame with this set, and server_frame clears it at the
    // end, so the request lasts one frame.
    g_world.commands[0].cont = 1;
    g_server.break_since_ms = 0;
    g_server.continue_now = false;
    g_host.continue_asked = 0;
}

// What changed this frame, one line each: people, refusals, the match's start, goals, periods and breaks.
void watch(int64_t now)
{
    for (int j = 1; j < MaxPlayers; j++) {
        ServerSlot& s = g_server.slots[j];
        bool here = person_in(j);
        NetAddress address = here ? g_host.peer_address[j] : NetAddress{0, 0};
        // A changed address in a slot that is still held means another person took it between two
        // frames: the old one's leave is logged here, then the new one's join below.
        if (s.present && (!here || !net_address_equal(s.address, address))) {
            log_event("leave", {{"slot", j}, {"nick", s.nick}, {"address", address_text(s.address)}});
            s.present = false;
        }
        if (here && !s.present) {
            s.present = true;
            s.address = address;
            s.since_ms = now;
            text_copy(s.nick, nick_of(j).c_str());
            log_event(in_match() ? "rejoin" : "join", {{"slot", j},
                                                       {"nick", s.nick},
                                                       {"address", address_text(address)},
                                                       {"client", g_host.seat[j].ours ? "ours" : "plain"}});
        }
    }
    if (g_host.refusals != g_server.seen_refusals) {
        int reason = g_host.last_refusal < 5 ? g_host.last_refusal : 0;
        log_event("refusal", {{"reason", RefusalNames[reason]},
                              {"address", address_text(g_host.last_refused)},
                              {"count", (long long)(g_host.refusals - g_server.seen_refusals)}});
        g_server.seen_refusals = g_host.refusals;
    }
    if (!in_match()) return;
    const MatchState& m = g_world.match;
    // A new match is the first one seen or a period number that fell. The remembered scores go
    // back to 0, so the last match's goals are not compared with this one's.
    if (!g_server.seen_in_game || m.period < g_server.seen_period) {
        g_server.seen_in_game = true;
        g_server.matches++;
        g_server.seen_blue = g_server.seen_red = 0;
        g_server.seen_break = false;
        log_event("match_start", {{"match", g_server.matches}, {"players", people_count()}, {"slots", (int)m.player_count}});
        server_replay_match_begin();
    } else if (m.period > g_server.seen_period) {
        log_event("period_start", {{"period", (int)m.period}});
    }
    g_server.seen_period = m.period;
    if (m.blue_goals != g_server.seen_blue || m.red_goals != g_server.seen_red) {
        // A blue-red score going from 2-1 to 2-2 leaves blue unchanged and so names red. The test
        // below keeps a score that fell from being logged as a goal, yet the remembered score
        // still follows it.
        const char* team = m.blue_goals > g_server.seen_blue ? "blue" : "red";
        if (m.blue_goals >= g_server.seen_blue && m.red_goals >= g_server.seen_red)
            log_event("goal", {{"team", team}, {"blue", (int)m.blue_goals}, {"red", (int)m.red_goals}, {"period", (int)m.period}});
        g_server.seen_blue = m.blue_goals;
        g_server.seen_red = m.red_goals;
    }
    bool on_break = in_break();
    if (on_break && !g_server.seen_break) {
        log_event(m.period >= LastPeriod ? "match_over" : "period_end",
                  {{"period", (int)m.period}, {"blue", (int)m.blue_goals}, {"red", (int)m.red_goals}});
    }
    g_server.seen_break = on_break;
}

// Slot 0 becomes the server's own computer player as the match starts.
void match_started()
{
    bot_seat(0, own_level(), g_world.rand_state);
    g_server.start_pending = false;
    g_server.start_forced = false;
    // Cleared directly and not through countdown_stop, which would log the countdown as stopped
    // although it led to the match.
    g_server.countdown_end_ms = 0;
    g_server.countdown_said = 0;
}

bool parse_int(const std::string& text, long long lo, long long hi, long long* out)
{
    // At most twelve characters cannot overflow a long long, so strtoll needs no errno check.
    if (text.empty() || text.size() > 12) return false;
    char* end = nullptr;
    long long v = strtoll(text.c_str(), &end, 10);
    // The number has to reach the closing zero, so "12x" is refused, and so is a lone "-". The
    // result is written only on success, which lets a caller's default survive a refusal.
    if (!end || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::string status_line()
{
    const MatchState& m = g_world.match;
    const char* state = !in_match() ? (g_server.countdown_end_ms ? "countdown" : "lobby") : in_break() ? "break" : "match";
    char text[256];
    // A clock below zero shows as 0:00; 754999 ms is cut to 754 s and printed as 12:34.
    int clock_s = m.clock_ms > 0 ? m.clock_ms / 1000 : 0;
    text_format(text, sizeof text,
                "state=%s people=%d/%d period=%d score=%d-%d clock=%d:%02d bots=%s fps=%d port=%u uptime=%llds", state,
                people_count(), (g_world.config.max_players > 1 ? g_world.config.max_players : 1) - 1, (int)m.period,
                (int)m.blue_goals, (int)m.red_goals, clock_s / 60, clock_s % 60, level_name(g_world.config.bots),
                (int)config_or(g_world.config.server_fps, ServerFpsDefault), (unsigned)g_host.port,
                (long long)((net_now_ms() - g_server.started_ms) / 1000));
    return g_world.extras.pause != PauseOff ? std::string(text) + " paused=1" : std::string(text);
}

void players_lines()
{
    int n = in_match() ? (int)g_world.match.player_count : g_world.link.joined_count;
    if (n > MaxPlayers) n = MaxPlayers;
    for (int j = 0; j < n; j++) {
        const Player& p = g_world.players[j];
        const char* kind = j == 0 || bot_plays(j) ? "computer" : !person_in(j) ? "free" : g_host.seat[j].ours ? "ours" : "plain";
        std::string where = j > 0 && person_in(j) ? address_text(g_host.peer_address[j]) : "-";
        const char* position = p.position_code >= 0 && p.position_code < 16 ? RoleLabels[p.position_code & 7] : "-";
        char text[200];
        text_format(text, sizeof text, "slot=%d nick=%s kind=%s team=%s position=%s address=%s", j,
                    nick_text(p).text, kind, p.position_code < 0 ? "-" : team(p.position_code) == TeamBlue ? "blue" : "red",
                    position, where.c_str());
        reply(text);
    }
}

void kick_slots_of(uint32_t ip)
{
    for (int j = 1; j < MaxPlayers; j++) {
        if (person_in(j) && g_host.peer_address[j].ip == ip) host_kick(j);
    }
}

const char* const HelpText =
    "commands: status, players, start, restart, pause, kick SLOT, ban ADDRESS [MINUTES], bots LEVEL, say TEXT, quit";

} // namespace

bool server_start()
{
    g_server.started_ms = net_now_ms();
    g_world.mode.is_host = 1;
    match_init();
    sound_collect();
    faceoff_place();
    g_world.match.player_count = g_world.config.max_players;
    host_start();
    faceoff_place();
    if (g_host.sock < 0) {
        log_event("error", {{"text", "the port cannot be bound"}, {"port", (int)(g_world.config.port & 0xFFFF)}});
        return false;
    }
    log_event("listening", {{"port", (int)g_host.port},
                            {"slots", (int)g_world.config.max_players},
                            {"name", nick_of(0)},
                            {"bots", level_name(g_world.config.bots)},
                            {"fps", (int)config_or(g_world.config.server_fps, ServerFpsDefault)}});
    return true;
}

void server_frame(int64_t now_us)
{
    host_pause_step();
    recorder_frame_start(frame_timer_update(now_us, 1000000));
    match_frame_begin();
    // now_us only drives the frame timer, while the countdown, breaks and idle times compare
    // net_now_ms readings. Mixing the two would upset the deadlines.
    const int64_t now = net_now_ms();
    // A paused match skips break_rules, bots_step and match_tick, but the recorder and
    // host_game_step still run each frame.
    if (in_match() && match_paused()) {
        recorder_pre_tick();
        match_paused_frame();
        recorder_post_tick();
        host_game_step();
        server_replay_frame();
    } else if (in_match()) {
        break_rules(now);
        bots_step();
        recorder_pre_tick();
        match_tick();
        sound_collect();
        recorder_post_tick();
        for (const std::string& text : g_world.outbox.texts) log_event("message", {{"text", text}});
        host_game_step();
        server_replay_frame();
    } else {
        lobby_rules(now);
        host_lobby_step();
        // Asked again because host_lobby_step may just have begun the match. The next frame takes
        // a match branch instead, so match_started runs once per start.
        if (in_match()) match_started();
    }
    commands_frame_end();
    g_world.commands[0].cont = 0;
    watch(now);
}

void server_console_overlong(size_t length)
{
    char text[96];
    text_format(text, sizeof text, "line too long (%llu characters, at most %d); nothing done", (unsigned long long)length, ServerLineMax);
    reply(text);
}

void server_console(const std::string& raw)
{
    std::string line = raw;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t a = 0;
    while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) a++;
    line = line.substr(a);
    if (line.empty()) return;
    for (unsigned char c : line) {
        if (c < 0x20 || c > 0x7E) {
            reply(std::string("not a command (only plain text is read); ") + HelpText);
            return;
        }
    }
    // Without a space, npos makes word the whole line. For "ban ADDRESS 30" arg1 is the address
    // and arg2 "30". arg2 holds all that follows the first argument, so kick and bots refuse extra
    // words by asking that it be empty.
    size_t space = line.find(' ');
    std::string word = line.substr(0, space);
    std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    std::string arg1 = rest.substr(0, rest.find(' '));
    std::string arg2 = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
    if (word == "status" && rest.empty()) {
        reply(status_line());
    } else if (word == "players" && rest.empty()) {
        players_lines();
    } else if (word == "start" && rest.empty()) {
        if (in_break()) {
            g_server.continue_now = true;
            reply("the break ends");
        } else if (in_match()) {
            reply("the match is already running");
        } else {
            // Only flags are set here; lobby_rules then gives out the positions and submits the
            // start without waiting for a countdown.
            g_server.start_pending = true;
            g_server.start_forced = true;
            reply("starting: every person without a position gets one");
        }
    } else if (word == "restart" && rest.empty()) {
        if (!in_match()) {
            reply("no match is running; start begins one");
        } else {
            match_init();
            faceoff_place();
            g_server.break_since_ms = 0;
            reply("the match starts again from its first period");
            // Being above LastPeriod, this makes watch see a drop even when the restart comes
            // during the first period.
            g_server.seen_period = LastPeriod + 1; // logged as a new match
        }
    } else if (word == "pause") {
        // The same key as the host's person's: pause, or go on after 3-2-1.
        if (!in_match()) {
            reply("no match to pause");
        } else {
            reply(g_world.extras.pause == PauseOff ? "pausing the match" : g_world.extras.pause == PauseOn ? "going on after 3-2-1" : "already going on");
            host_pause_request(0);
        }
    } else if (word == "kick" && !rest.empty() && arg2.empty()) {
        long long slot = -1;
        if (!parse_int(arg1, 0, MaxPlayers - 1, &slot)) {
            reply("kick takes a slot number, 1 to 15");
        } else if (slot == 0) {
            reply("slot 0 is the server's own player");
        } else {
            // Nick and address are taken before host_kick, so the log line does not depend on what
            // the kick leaves in the slot.
            std::string nick = nick_of((int)slot);
            NetAddress address = g_host.peer_address[slot];
            if (!person_in((int)slot) || !host_kick((int)slot)) {
                reply("nobody to kick in slot " + std::to_string(slot));
            } else {
                log_event("kick", {{"slot", (int)slot}, {"nick", nick}, {"address", address_text(address)}, {"minutes", 1}});
            }
        }
    } else if (word == "ban" && !rest.empty()) {
        NetAddress address{};
        long long minutes = 60;
        // The conditions do the work: host_ban is reached only when address and minutes are good,
        // and a full list ends the chain before anybody is kicked.
        if (!udp_parse_dotted(arg1.c_str(), &address) || address.ip == 0) {
            reply("ban takes a dotted IPv4 address and minutes (default 60)");
        } else if (!arg2.empty() && !parse_int(arg2, 1, 525600, &minutes)) {
            reply("ban takes minutes from 1 to 525600");
        } else if (!host_ban(address.ip, minutes * 60000)) {
            reply("the ban list is full");
        } else {
            address.port = 0;
            std::string ip = address_text(address);
            // address_text ends in the port; with port 0 that is ":0", the two characters cut off
            // here.
            ip.resize(ip.size() - 2);
            log_event("ban", {{"address", ip}, {"minutes", minutes}});
            kick_slots_of(address.ip);
        }
    } else if (word == "bots" && !rest.empty() && arg2.empty()) {
        int level = bot_level_from_name(arg1.c_str());
        if (level < 0) {
            reply("bots takes off, easy, normal or hard");
        } else {
            g_world.config.bots = level;
            // The computer players on the ice play on at the new level; off only stops new ones.
            for (int s = 0; s < MaxPlayers; s++) {
                if (bot_plays(s) && level != BotOff) g_bots[s].level = level;
            }
            // With off the loop above changes nothing, and own_level then sets the server's own
            // player to BotNormal.
            if (bot_plays(0)) g_bots[0].level = own_level();
            log_event("bots", {{"level", level_name(level)}});
        }
    } else if (word == "say" && !rest.empty()) {
        char text[MessageTextSize];
        text_format(text, sizeof text, "%s: %s", nick_of(0).c_str(), rest.c_str());
        if (in_match()) {
            announce(text); // the next frame's step sends it, and it is logged as a message there
        } else {
            lobby_line(text);
            log_event("message", {{"text", text}});
        }
    } else if (word == "quit" && rest.empty()) {
        g_server.quit = true;
        reply("stopping");
    } else if (word == "help" && rest.empty()) {
        reply(HelpText);
    } else {
        std::string shown = word.size() > 32 ? word.substr(0, 32) + "..." : word;
        reply("not a command: " + shown + "; " + HelpText);
    }
}

void server_stop(const char* reason)
{
    log_event("shutdown", {{"reason", reason}, {"clients", people_count()}});
    host_shutdown();
    server_replay_end();
}

// ---- Replays: the host's recorder writes every match, into --replays DIR or the user's replays folder.

void server_replay_match_begin()
{
    if (g_world.config.record) log_event("replay", {{"dir", g_server.replays_dir.empty() ? replays_folder() : g_server.replays_dir}});
}

// Called on paused and running match frames alike; the recorder itself is fed by recorder_pre_tick
// and recorder_post_tick in server_frame.
void server_replay_frame() {}

void server_replay_end()
{
    // The recorder is stopped before last_path is read; an empty path means there is no file to
    // name.
    recorder_stop();
    if (!g_recorder.last_path.empty()) log_event("replay_written", {{"file", g_recorder.last_path}});
}
