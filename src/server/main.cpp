// skarvel-server: one match always up, without a window or a player at the keys. Flags and settings, the console
// on standard input, the signals (the console's control handler on Windows) and the paced frames.
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "bots/bots.h"
#include "net/client.h"
#include "net/host.h"
#include "server/log.h"
#include "server/server.h"
#include "shell/replay_record.h"
#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int players = 0;
    int port = 0;
    std::string name;
    std::string bots;
    std::string settings;
    std::string replays;
    std::string log = "text";
    int clock_step = -1;
    std::vector<std::string> sets; // --set "KEY VALUE"
    int server_fps = 0, min_players = 0, lobby_seconds = 0, break_seconds = 0;
};

// ---- Stopping: a signal or the console's control event only sets the flag; the frame loop does the rest.
// File-scope atomics, because a signal handler may touch nothing else.

std::atomic<int> s_stop{0};
std::atomic<bool> s_done{false};

#ifdef _WIN32
BOOL WINAPI control_handler(DWORD event)
{
    s_stop = 1;
    // For a closing console Windows ends the process once the handler returns: wait for the clean stop.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        for (int i = 0; i < 200 && !s_done; i++) Sleep(10);
    }
    return TRUE;
}

void stop_handlers_install()
{
    SetConsoleCtrlHandler(control_handler, TRUE);
    // Sleeps of a millisecond, not of the default 15.6 ms tick, so 60 frames a second are 60.
    timeBeginPeriod(1);
}
#else
void on_signal(int)
{
    s_stop = 1;
}

void stop_handlers_install()
{
    struct sigaction sa{};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A console whose reader went away must not end the server.
    signal(SIGPIPE, SIG_IGN);
}
#endif

// ---- The console: a reader thread takes whole lines (at most ServerLineMax characters) from standard input; the
// frame loop runs them. Its end (a closed pipe, /dev/null under a container) stops only the reading.

struct ConsoleLine {
    std::string text;
    size_t overlong; // > 0: the line was this long and is refused
};

std::mutex s_console_lock;
std::deque<ConsoleLine> s_console;
std::atomic<bool> s_console_closed{false};

void console_read()
{
    std::string line;
    size_t length = 0;
    for (;;) {
        int c = std::fgetc(stdin);
        if (c == EOF || c == '\n') {
            if (c == '\n' || length > 0) {
                std::lock_guard<std::mutex> hold(s_console_lock);
                if (length > (size_t)ServerLineMax) {
                    s_console.push_back({"", length});
                } else {
                    s_console.push_back({line, 0});
                }
                // A flood of lines waits; it is not kept without bound.
                while (s_console.size() > 64) s_console.pop_front();
            }
            line.clear();
            length = 0;
            if (c == EOF) break;
            continue;
        }
        length++;
        if (length <= (size_t)ServerLineMax) line += (char)c;
    }
    s_console_closed = true;
}

void console_run()
{
    std::deque<ConsoleLine> lines;
    {
        std::lock_guard<std::mutex> hold(s_console_lock);
        lines.swap(s_console);
    }
    for (const ConsoleLine& l : lines) {
        if (l.overlong) {
            server_console_overlong(l.overlong);
        } else {
            server_console(l.text);
        }
    }
}

bool options_parse(int argc, char** argv, Options* o, int* status)
{
    CLI::App app{"skarvel-server: a Skarvel match always up, for players on the network", "skarvel-server"};
    app.set_version_flag("--version", std::string("skarvel-server ") + SKARVEL_VERSION, "Print the version and exit");
    app.add_option("--players", o->players, "Slots of the match (2-16): the server's own computer player and N-1 people")
        ->type_name("N")
        ->check(CLI::Range(2, MaxPlayersSetting).description(""));
    app.add_option("--port", o->port, "UDP port (1-65535); the default is the settings' (27960)")
        ->type_name("P")
        ->check(CLI::Range(1, 65535).description(""));
    app.add_option("--name", o->name, "The nick of the server's own player in slot 0, one word of up to 15 characters")
        ->type_name("NICK")
        ->check(CLI::Validator(
            [](std::string& t) { return config_name_valid(t.c_str()) ? std::string() : "'" + t + "' is not one word of 1 to 15 plain characters"; },
            ""));
    app.add_option("--bots", o->bots, "Computer players for the places no person takes: off, easy, normal or hard")
        ->type_name("LEVEL")
        ->check(CLI::IsMember({"off", "easy", "normal", "hard"}));
    app.add_option("--settings", o->settings, "Read the settings from FILE (else system/config.cfg here, else the shipped ones)")
        ->type_name("FILE");
    app.add_option("--replays", o->replays, "The folder the match's replays go to")->type_name("DIR");
    app.add_option("--log", o->log, "The log's form: text (the default) or json, one line per event")
        ->type_name("text|json")
        ->check(CLI::IsMember({"text", "json"}));
    app.add_option("--clock-step", o->clock_step, "Milliseconds taken off the period clock per millisecond of play")
        ->type_name("S")
        ->check(CLI::Range(0, MaxClockStep).description(""));
    app.add_option("--server-fps", o->server_fps, "Frames a second (1-1000; default 60)")->type_name("N")->check(CLI::Range(1, ServerFpsMax).description(""));
    app.add_option("--min-players", o->min_players, "People needed before the lobby starts by itself (default 1)")
        ->type_name("N")
        ->check(CLI::Range(1, MaxPlayers).description(""));
    app.add_option("--lobby-seconds", o->lobby_seconds, "Seconds before a person without a position gets one (default 30)")
        ->type_name("S")
        ->check(CLI::Range(1, ServerSecondsMax).description(""));
    app.add_option("--break-seconds", o->break_seconds, "Seconds a break lasts unless every player of ours continues (default 20)")
        ->type_name("S")
        ->check(CLI::Range(1, ServerSecondsMax).description(""));
    app.add_option("--set", o->sets, "Any settings key, as its line in the settings file: --set \"bots hard\"")
        ->type_name("\"KEY VALUE\"");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end with 0; any flag or value it does not take with 2, as the game's do.
        *status = app.exit(e, std::cout, std::cerr) == 0 ? 0 : 2;
        return false;
    }
    return true;
}

// The settings: --settings FILE, else system/config.cfg in the working folder, else the shipped ones; a desktop
// player's own settings folder is never read. Then the flags.
bool settings_apply(const Options& o)
{
    ConfigWarnings warnings;
    if (!o.settings.empty()) {
        if (!config_load(o.settings.c_str(), &warnings)) {
            log_event("error", {{"text", "the settings file cannot be read"}, {"file", o.settings}});
            return false;
        }
    } else if (!config_load(ConfigPath, &warnings)) {
        config_defaults();
        warnings.clear();
    }
    for (const std::string& w : warnings) log_event("warning", {{"text", w}});
    Config& c = g_world.config;
    std::vector<std::string> lines = o.sets;
    if (o.server_fps) lines.push_back("server_fps " + std::to_string(o.server_fps));
    if (o.min_players) lines.push_back("min_players " + std::to_string(o.min_players));
    if (o.lobby_seconds) lines.push_back("lobby_seconds " + std::to_string(o.lobby_seconds));
    if (o.break_seconds) lines.push_back("break_seconds " + std::to_string(o.break_seconds));
    if (!o.bots.empty()) lines.push_back("bots " + o.bots);
    for (const std::string& line : lines) {
        std::string why;
        if (!config_apply_line(line, &why)) {
            log_event("error", {{"text", why}});
            return false;
        }
    }
    if (o.players) c.max_players = o.players;
    if (c.max_players < 2) c.max_players = 2; // slot 0 is the server's: one place at least for a person
    if (o.port) c.port = o.port;
    if (o.clock_step >= 0) c.clock_step = o.clock_step;
    text_copy(c.nick, o.name.empty() ? "Server" : o.name.c_str());
    text_copy(c.name_a, "Skarvel");
    text_copy(c.name_b, "Server");
    c.sound_on = 0;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    int status = 0;
    if (!options_parse(argc, argv, &o, &status)) return status;
    log_set_json(o.log == "json");
    host_link_reset();
    client_link_reset();
    world_reset();
    bots_reset();
    if (!settings_apply(o)) return 2;
    g_server = Server{};
    g_server.replays_dir = o.replays;
    recorder_enable(true, o.replays);
    stop_handlers_install();
    if (!server_start()) return 1;
    std::thread(console_read).detach();
    const int fps = config_or(g_world.config.server_fps, ServerFpsDefault);
    const auto period = std::chrono::nanoseconds(1000000000LL / fps);
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    bool closed_said = false;
    const char* reason = "quit";
    for (;;) {
        if (s_stop) {
            reason = "signal";
            break;
        }
        console_run();
        if (g_server.quit) break;
        if (s_console_closed && !closed_said) {
            closed_said = true;
            log_event("console_closed", {{"text", "standard input ended; the server runs on"}});
        }
        Clock::time_point now = Clock::now();
        server_frame(std::chrono::duration_cast<std::chrono::microseconds>(now - start).count());
        next += period;
        // Far behind (a suspended machine): start counting again rather than racing to catch up.
        if (Clock::now() - next > 10 * period) next = Clock::now();
        // Sleep in short pieces, so a stop is acted on within a few milliseconds even at a slow frame rate.
        while (!s_stop) {
            auto left = next - Clock::now();
            if (left <= Clock::duration::zero()) break;
            std::this_thread::sleep_for(left < std::chrono::milliseconds(20) ? left : std::chrono::milliseconds(20));
        }
    }
    server_stop(reason);
    s_done = true;
    fflush(stdout);
    // The console's reader may still wait on standard input; the process ends without it.
    std::_Exit(0);
}
