// The command line on CLI11: every flag is one row of command_line_define; values are checked there, so a
// bad one ends the program with its usage instead of starting a game the player did not ask for.
#include "shell/command_line.h"

#include <CLI/CLI.hpp>

#include <ostream>

#include "world/config.h"

namespace {

#ifdef _WIN32
// Turns the program's arguments into a CommandLine, or into a message and an exit code.
// command_line_define ties each flag to a field, and CLI11 fills the fields while it parses,
// running JoinTarget, Nick and the range checks on the values. command_line_parse then makes the
// checks that span several flags and splits the join target into host and port. True means go on;
// false means leave with the code in exit_code.
#define UserConfigFolder "%APPDATA%\\Skarvel"
#else
#define UserConfigFolder "$XDG_CONFIG_HOME/skarvel, or ~/.config/skarvel"
#endif

// HOST[:PORT]: a host name or dotted address, and a port when given.
bool split_join(const std::string& text, std::string* host, int* port)
{
    // The last colon divides the text: "rink:27960" gives host "rink" and port 27960. Without a
    // colon, npos makes the host the whole text and the port stays 0, meaning none was given.
    size_t colon = text.rfind(':');
    *host = text.substr(0, colon);
    *port = 0;
    if (colon != std::string::npos) {
        std::string digits = text.substr(colon + 1);
        // One to five plain digits keep std::stoi from throwing or overflowing; 99999 gets past
        // this test and is left to config_port_valid. A colon with nothing after it is refused.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        *port = std::stoi(digits);
        if (!config_port_valid(*port)) return false;
    }
    return config_host_valid(host->c_str());
}

const CLI::Validator JoinTarget(
    [](std::string& text) {
        std::string host;
        int port;
        // Given without a host, --join looks for one on the LAN.
        if (text.empty()) return std::string();
        // CLI11 takes an empty string as accepted and any other text as the error to show.
        return split_join(text, &host, &port) ? std::string()
                                              : "'" + text +
                                                    "' is not a host name or dotted address with an optional "
                                                    ":PORT (1-65535)";
    },
    "");

const CLI::Validator Nick(
    [](std::string& text) {
        return config_name_valid(text.c_str()) ? std::string()
                                               : "'" + text + "' is not one word of 1 to 15 plain characters";
    },
    "");

// Every flag, one row each; later flags (--bots, --classic, --fullscreen, --scale) join here.
void command_line_define(CLI::App& app, CommandLine& line)
{
    app.set_help_flag("-h,--help", "Print the options and exit");
    app.set_version_flag("--version", std::string("skarvel ") + SKARVEL_VERSION, "Print the version and exit");
    // The empty description keeps CLI11 from adding its own range text to the help beside the type
    // name.
    app.add_option("--host", line.host_players, "Host a match for N players (1-16), this machine's player included")
        ->type_name("N")
        ->check(CLI::Range(1, MaxPlayersSetting).description(""));
    // With expected(0, 1) the flag may stand alone. join is then empty, just as when the flag is
    // missing, so command_line_parse counts the flag to tell the two apart.
    app.add_option("--join", line.join,
                   "Join the match hosted at HOST, a host name or a dotted IPv4 address; without HOST, the first "
                   "match found on the LAN")
        ->type_name("[HOST[:PORT]]")
        ->expected(0, 1)
        ->check(JoinTarget);
    app.add_option("--port", line.port, "UDP port (1-65535) of the host and its clients; the default is 27960")
        ->type_name("P")
        ->check(CLI::Range(1, 65535).description(""));
    app.add_option("--name", line.nick, "The nick shown in the game: one word of up to 15 characters")
        ->type_name("NICK")
        ->check(Nick);
    app.add_option("--window", line.window, "Window size: 0 is 634x436, 1 is 794x556, 2 is 1018x724")
        ->type_name("0|1|2")
        ->check(CLI::Range(0, 2).description(""));
    app.add_flag("--no-sound", line.no_sound, "Play without sound");
    app.add_flag("--classic", line.classic, "The picture without the hint overlay, exactly as the core draws it");
    app.add_option("--clock-step", line.clock_step,
                   "Period clock speed: milliseconds off the 20-minute clock per millisecond of play (1 is real "
                   "time, 10 makes a period two minutes)")
        ->type_name("S")
        ->check(CLI::Range(0, MaxClockStep).description(""));
    app.add_option("--settings", line.settings, "Read the settings from FILE, and write them there with --save")
        ->type_name("FILE");
    app.add_flag("--save", line.save, "Write the effective settings back to the settings file, then play");
    app.add_option("--bots", line.bots, "Computer players of this skill take the places no person has (host only)")
        ->type_name("off|easy|normal|hard")
        ->check(CLI::IsMember({"off", "easy", "normal", "hard"}).description(""));
    // Not CLI11's excludes: it would print "Excludes:" into both rows of the help.
    app.add_flag("--no-bots", line.no_bots, "Only people play (the same as --bots off)");
    app.add_flag("--find", line.find, "List the matches on the LAN found within two seconds, then exit");
    app.add_flag("--setup", line.setup, "Open the start screen: host, join a match on the LAN, nick, window, sound");
    app.add_option("--scale", line.scale,
                   "How the picture fills a larger window: fit (whole multiples from twice its size, smooth "
                   "below; the default), integer (the largest whole multiple, black borders), smooth (as large "
                   "as fits)")
        ->type_name("fit|integer|smooth")
        ->check(CLI::IsMember({ScaleModeNames[0], ScaleModeNames[1], ScaleModeNames[2]}).description(""));
    app.add_flag("--fullscreen", line.fullscreen, "Start fullscreen on the desktop; F11 or Alt+Enter toggles");
    CLI::Option* replay = app.add_option("--replay", line.replay, "Watch the replay FILE")->type_name("FILE");
    // needs makes CLI11 refuse --verify without --replay, which ends in the usage message like
    // other parse errors.
    app.add_flag("--verify", line.verify, "With --replay: play it without a window, compare its hashes and exit")
        ->needs(replay);
}

} // namespace

bool command_line_parse(int argc, const char* const* argv, CommandLine* line, int* exit_code, std::ostream& out,
                        std::ostream& err)
{
    *line = CommandLine{};
    CLI::App app{"Skarvel: top-down ice hockey for up to 16 players on a local network.\n"
                 "Flags override the settings file for this run; --save keeps them.",
                 "skarvel"};
    command_line_define(app, *line);
    // UserConfigFolder has to be a macro holding a literal, as it is joined to the strings around
    // it at compile time.
    app.footer("Settings: system/config.cfg in the working folder when it is there, else config.cfg in the\n"
               "user's config folder (" UserConfigFolder "),\n"
               "else the shipped defaults: a one-player host. See skarvel(6).");
    // Returns false each time, so a failed check can report, set exit code 2 and leave in a single
    // return statement.
    auto usage = [&](const std::string& reason) {
        err << "skarvel: " << reason << "\nUsage: skarvel [OPTIONS]\nRun 'skarvel --help' to see every option.\n";
        *exit_code = 2;
        return false;
    };
    try {
        // CLI11 also throws for --help and --version. Their Success type derives from ParseError,
        // so it must be caught first, or a request for help would be reported as an error.
        app.parse(argc, argv);
        if (app.count("--bots") > 0 && line->no_bots) return usage("--bots and --no-bots say different things; give one");
        line->join_lan = app.count("--join") > 0 && line->join.empty();
    } catch (const CLI::Success& e) {
        *exit_code = app.exit(e, out, err);
        return false;
    } catch (const CLI::ParseError& e) {
        return usage(e.what());
    }
    if (line->host_players > 0 && !line->join.empty()) return usage("--host and --join cannot go together");
    if (!line->join.empty()) {
        std::string host;
        // The result can be ignored because JoinTarget already accepted this text. The host goes
        // to a separate string, since split_join writes it before reading the port: given
        // line->join for both, "rink:27960" would shrink to "rink" and the read after the colon
        // would throw.
        split_join(line->join, &host, &line->join_port);
        line->join = host;
        if (line->join_port != 0 && line->port != 0) return usage("give the port either in --join or with --port");
    }
    return true;
}
