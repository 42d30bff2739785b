// skarvel-headless SCRIPT: the real program on the headless platform, in real time, driven by a script,
// printing what it sees for the end-to-end tests.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "match/sound.h"
#include "net/client.h"
#include "net/host.h"
#include "physics/stick.h"
#include "render/bitmaps.h"
#include "script.h"
#include "shell/driver.h"
#include "shell/platform_headless.h"
#include "shell/rejoin_file.h"
#include "world/chat.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays the real program from a script, without a window, and prints what happens as one record
// per line. main() reads and parses the script before anything else starts, then sets the clock
// and calls run(). Each turn of run() fires due actions, dispatches the window events they queued,
// moves the program's clock up to real time, paints, and prints the new sounds, messages and chat.
// Run is the state these steps share: the time base, plus marks of what has already been printed.
// Its start must be set before any elapsed time is read.
struct Run {
    Clock::time_point start;
    int64_t counter_us; // how far the headless counter has been advanced
    // Stays -1 until in_game() first reads 1, then is never set again, so "game" times count from
    // the first match.
    int64_t game_start_ms = -1;
    int64_t frames = 0;
    int64_t next_dump_ms = 0;
    size_t sounds_seen = 0;
    int32_t ring_next = 0;
    // The lives as they stood at the last report, kept to notice slots renewed since.
    int32_t ring_life[MessageSlots] = {};
    bool chase = false;
    uint32_t chat_seen = 0;
};

Run g_run;

int64_t elapsed_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - g_run.start).count();
}

int64_t elapsed_ms()
{
    return elapsed_us() / 1000;
}

int in_game()
{
    return g_world.mode.is_host ? g_world.link.host_in_game : g_world.link.client_in_game;
}

// Names come from peers; keep the output one line per record whatever they hold.
std::string printable(const char* text, size_t cap)
{
    // Stops at the terminator or at cap, so text that fills its whole array is still read within
    // bounds. "A\nB" comes out as "A?B".
    std::string out;
    for (size_t i = 0; i < cap && text[i] != '\0'; i++) {
        unsigned char c = (unsigned char)text[i];
        out += (c < 32 || c > 126) ? '?' : (char)c;
    }
    return out;
}

int clamp_count(int n)
{
    return n < 0 ? 0 : n > MaxPlayers ? MaxPlayers : n;
}

void line(const std::string& text)
{
    fputs(text.c_str(), stdout);
    fputc('\n', stdout);
    // Output to a pipe is normally held back in a buffer; flushing lets a waiting test see each
    // record at once.
    fflush(stdout);
}

void dump()
{
    char head[512];
    const Puck& puck = g_world.pucks[0];
    snprintf(head, sizeof head,
             "dump t=%lld frames=%lld is_host=%d in_game=%d local_player=%d player_count=%d host_max_players=%d "
             "joined_count=%d lobby_state=%d clock=%d period=%d blue=%d red=%d frame_sound=%d puck_x=%d "
             "puck_y=%d powerups=%d fps=%d sounds=%zu refusal=%d phase=%d block=%u wrong_tokens=%u pause=%d",
             (long long)elapsed_ms(), (long long)g_run.frames, g_world.mode.is_host, in_game(), g_world.match.local_player,
             g_world.match.player_count, g_world.match.host_max_players, g_world.link.joined_count, g_world.link.lobby_state, g_world.match.clock_ms,
             g_world.match.period, g_world.match.blue_goals, g_world.match.red_goals, g_world.frame_sound, (int)puck.x, (int)puck.y,
             g_world.spawner.list.count, g_world.match.fps, headless_sounds().size(), g_client.refusal, g_world.extras.phase_timer,
             g_world.extras.sequence, g_host.wrong_tokens, (int)g_world.extras.pause);
    line(head);
    int n = clamp_count(g_world.match.player_count);
    for (int i = 0; i < n; i++) {
        const Player& p = g_world.players[i];
        char row[256];
        snprintf(row, sizeof row, "player %d pos=%d x=%.1f y=%.1f heading=%.4f health=%d input=%d nick=", i,
                 p.position_code, p.x, p.y, p.heading, p.health, p.input_bits);
        // The nick comes last, so spaces in it cannot be mistaken for another field.
        line(row + printable(p.nick, sizeof p.nick));
    }
    // Oldest first, as the ring is read.
    for (int k = 0; k < MessageSlots; k++) {
        // Starting at next visits the slot due to be overwritten first; in a ring of 8 with next
        // at 2 the order is 2 to 7, then 0 and 1.
        int slot = (g_world.messages.next + k) % MessageSlots;
        if (g_world.messages.life_ms[slot] <= 0) continue;
        line("live " + std::to_string(g_world.messages.life_ms[slot]) + " " +
             printable(g_world.messages.text[slot], MessageTextSize));
    }
    line("end-dump");
}

// Gives the file's place in SoundFiles counted from 1, leaving 0 for a path that is not listed.
int sound_code(const std::string& path)
{
    for (int i = 0; i < SoundEventCount; i++) {
        if (path == SoundFiles[i]) return i + 1;
    }
    return 0;
}

// One line for every sound started and every text added to the message ring since the last frame.
void report_new_events()
{
    const std::vector<std::string>& sounds = headless_sounds();
    for (; g_run.sounds_seen < sounds.size(); g_run.sounds_seen++) {
        const std::string& path = sounds[g_run.sounds_seen];
        line("sound t=" + std::to_string(elapsed_ms()) + " code=" + std::to_string(sound_code(path)) + " file=" + path);
    }
    // Adding MessageSlots keeps the difference from going negative when next has wrapped: in a
    // ring of 8, going from 6 to 1 gives (1 - 6 + 8) % 8 = 3 new messages.
    int added = (g_world.messages.next - g_run.ring_next + MessageSlots) % MessageSlots;
    if (added == 0) {
        // A full turn of the ring leaves `next` where it was; only the renewed lives show it.
        for (int i = 0; i < MessageSlots; i++) {
            if (g_world.messages.life_ms[i] > g_run.ring_life[i]) added = MessageSlots;
        }
    }
    for (int k = 0; k < added; k++) {
        int slot = (g_run.ring_next + k) % MessageSlots;
        line("message t=" + std::to_string(elapsed_ms()) +
             " text=" + printable(g_world.messages.text[slot], MessageTextSize));
    }
    g_run.ring_next = g_world.messages.next;
    // Chat lines heard or said here, each once.
    uint32_t fresh = g_chat.added - g_run.chat_seen;
    // Prints the last lines of the list, as many as are fresh but no more than it holds. With
    // count 5 and fresh 2 it starts at 3; with count 5 and fresh 9 it starts at 0.
    for (int k = g_chat.count - (int)(fresh < (uint32_t)g_chat.count ? fresh : (uint32_t)g_chat.count); k < g_chat.count; k++) {
        const ChatLine& l = g_chat.lines[k];
        line("chat t=" + std::to_string(elapsed_ms()) + " from=" + std::to_string(l.from) + " team=" +
             std::to_string(l.flags & ChatTeamOnly) + " nick=" + printable(l.nick, sizeof l.nick) +
             " text=" + printable(l.text, sizeof l.text));
    }
    g_run.chat_seen = g_chat.added;
    // Copied after the comparison above, so the next call measures against this frame's lives.
    for (int i = 0; i < MessageSlots; i++) g_run.ring_life[i] = g_world.messages.life_ms[i];
}

// The autopilot: arrow keys that bring the local player's blade onto the puck, Z held to shoot it.
void chase_step()
{
    const Player& p = g_world.players[g_world.match.local_player];
    const Puck& puck = g_world.pucks[0];
    BladePoint blade = blade_point(p);
    double dx = puck.x - blade.x;
    double dy = puck.y - blade.y;
    constexpr double Deadband = 4;
    // Each key is set both ways every frame, so it is released once the blade is within the
    // deadband: dx = 10 holds right, dx = 3 holds neither.
    on_key(KeyRight, dx > Deadband);
    on_key(KeyLeft, dx < -Deadband);
    on_key(KeyDown, dy > Deadband);
    on_key(KeyUp, dy < -Deadband);
    on_key(KeyZ, true);
}

// The keys pressed by the last chase_step() would otherwise stay down after the autopilot is
// switched off.
void chase_stop()
{
    for (int key : {KeyRight, KeyLeft, KeyDown, KeyUp, KeyZ}) on_key(key, false);
}

bool due(const ScriptAction& a, int64_t now_ms)
{
    if (a.clock == ActionClock::Start) return a.at_ms <= now_ms;
    // With the match begun at 5000, "game 2000" comes due on the first frame at 7000 or later, and
    // not at all before a match begins.
    return g_run.game_start_ms >= 0 && g_run.game_start_ms + a.at_ms <= now_ms;
}

// Runs the actions that have come due, in script order; the window's events go through its queue.
void fire_actions(Script& script, int64_t now_ms)
{
    for (ScriptAction& a : script.actions) {
        // The whole list is scanned because the script's times need not be in order; done makes
        // each action run once.
        if (a.done || !due(a, now_ms)) continue;
        a.done = true;
        WindowEvent e{};
        switch (a.kind) {
        case ActionKind::KeyDown:
        case ActionKind::KeyUp:
            e.type = a.kind == ActionKind::KeyDown ? WindowEventType::KeyDown : WindowEventType::KeyUp;
            e.key = a.a;
            headless_push_event(e);
            break;
        case ActionKind::Click:
            e.type = WindowEventType::Click;
            e.x = a.a;
            e.y = a.b;
            headless_push_event(e);
            break;
        case ActionKind::Close:
            e.type = WindowEventType::Close;
            headless_push_event(e);
            break;
        case ActionKind::Dump:
            // Runs at once, while key and click events wait for dispatch, so a dump at the same
            // time as a key shows the state before that key is handled.
            dump();
            break;
        case ActionKind::ChaseOn:
            g_run.chase = true;
            break;
        case ActionKind::Type:
            for (char ch : a.text) {
                e.type = WindowEventType::Text;
                // The cast keeps bytes above 127 from turning negative where char is signed.
                e.key = (unsigned char)ch;
                headless_push_event(e);
            }
            break;
        case ActionKind::ChaseOff:
            g_run.chase = false;
            chase_stop();
            break;
        }
    }
}

// Reports pending events first, so they appear before the final dump, and leaves "end" as the last
// record.
void finish(const char* reason)
{
    report_new_events();
    dump();
    line("end t=" + std::to_string(elapsed_ms()) + " frames=" + std::to_string(g_run.frames) + " reason=" + reason);
}

int run(Script& script)
{
    program_construct();
    // A killed and restarted machine finds its slot's token, as the program does.
    rejoin_store_install();
    load_assets();
    if (!window_open(g_world.config.width, g_world.config.height, "Skarvel")) {
        // An "end" record is printed here too, so a reader waiting for one is not left hanging.
        line("end t=0 frames=0 reason=no-window");
        return 0;
    }
    on_create();
    // The mask prints the port as 0 to 65535 even if it is held as a negative number: -15536 shows
    // as 50000.
    line("start is_host=" + std::to_string(g_world.mode.is_host) + " port=" + std::to_string(g_world.config.port & 0xFFFF) +
         " max_players=" + std::to_string(g_world.config.max_players) + " width=" + std::to_string(g_world.config.width) +
         " height=" + std::to_string(g_world.config.height));
    report_new_events();
    // Frames are paced so that sixteen processes can share one machine.
    const int64_t min_frame_us = 1000000 / script.max_fps;
    // Makes the limit push a single Close event and tells finish() which reason to give.
    bool limit_hit = false;
    for (;;) {
        int64_t frame_start_us = elapsed_us();
        int64_t now_ms = frame_start_us / 1000;
        // Checked before fire_actions(), so a "game 0" action fires in the same turn that the
        // match is noticed.
        if (g_run.game_start_ms < 0 && in_game() == 1) {
            g_run.game_start_ms = now_ms;
            line("game t=" + std::to_string(now_ms));
        }
        fire_actions(script, now_ms);
        if (script.every_ms > 0 && now_ms >= g_run.next_dump_ms) {
            dump();
            // Counted from this dump and not from the planned time, so a slow frame delays later
            // dumps instead of causing a burst.
            g_run.next_dump_ms = now_ms + script.every_ms;
        }
        if (!limit_hit && now_ms >= script.limit_ms) {
            limit_hit = true;
            headless_push_event(WindowEvent{WindowEventType::Close, 0, 0, 0});
        }
        // Comes before on_paint(), so input queued in this turn is handled before this turn's
        // frame.
        if (!dispatch_window_events()) {
            finish(limit_hit ? "limit" : "close");
            return 0;
        }
        if (g_run.chase) chase_step();
        // The program's clock follows real time, as peers on the network do.
        headless_advance_us(frame_start_us - g_run.counter_us);
        // Remembering the frame's start makes the next advance cover just the difference: starts
        // at 5000 and 12000 move the counter by 7000.
        g_run.counter_us = frame_start_us;
        bool open = on_paint();
        g_run.frames++;
        report_new_events();
        if (!open) {
            finish("link");
            return 0;
        }
        // Time already spent on the frame is taken off the wait: at 200 frames a second a frame
        // has 5000 us, so 1800 us of work leaves 3200 to sleep. A frame that overran does not
        // sleep.
        int64_t spare = frame_start_us + min_frame_us - elapsed_us();
        if (spare > 0) std::this_thread::sleep_for(std::chrono::microseconds(spare));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: skarvel-headless SCRIPT\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    if (!file) {
        fprintf(stderr, "skarvel-headless: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    Script script;
    std::string error;
    if (!script_parse(text.str(), &script, &error)) {
        fprintf(stderr, "skarvel-headless: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    g_run.start = Clock::now();
    // Zero matches the start just taken, so the first advance also covers the time spent starting
    // up.
    g_run.counter_us = 0;
    return run(script);
}
