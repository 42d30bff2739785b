// The command line: flags that override the settings for one run, --save to keep them, help and version.
#pragma once

#include <iosfwd>
#include <string>

struct CommandLine {
    int host_players = 0; // --host N; 0: not given
    std::string join;     // --join HOST[:PORT]: the host part
    int join_port = 0;    // its port; 0: not given
    int port = 0;         // --port P; 0: not given
    std::string nick;     // --name NICK
    int window = -1;      // --window 0|1|2; -1: not given
    bool no_sound = false;
    bool classic = false; // --classic: no hint overlay
    int clock_step = -1;  // --clock-step S; -1: not given
    std::string settings; // --settings FILE
    bool save = false;
    std::string bots;      // --bots LEVEL: off, easy, normal or hard; empty: not given
    bool no_bots = false;  // --no-bots, the same as --bots off
    bool join_lan = false; // --join without a host: the first host found on the LAN
    bool find = false;     // --find: list the LAN's hosts and exit
    bool setup = false;    // --setup: open the start screen first
    std::string scale;       // --scale fit|integer|smooth; empty: not given
    bool fullscreen = false; // --fullscreen
    std::string replay;      // --replay FILE: watch it
    bool verify = false;     // --verify: with --replay, check its hashes without a window
};

// Reads the arguments into *line. False when the program ends at once with *exit_code: 0 after --help or
// --version (printed on out), 2 after a bad flag or value (the reason and the usage on err).
bool command_line_parse(int argc, const char* const* argv, CommandLine* line, int* exit_code, std::ostream& out,
                        std::ostream& err);
// Puts the flags given into g_world.config, over what the settings file said (in settings.cpp, with the core; the
// parser stays out of it). The values were checked by the parse.
void command_line_apply(const CommandLine& line);
