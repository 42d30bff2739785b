// The headless tool's script: timed key, click, close, dump and autopilot actions read from a text file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class ActionKind { KeyDown, KeyUp, Click, Close, Dump, ChaseOn, ChaseOff, Type };

// Times are milliseconds since the process started, or since this machine's match began.
enum class ActionClock { Start, Game };

struct ScriptAction {
    ActionClock clock;
    int64_t at_ms;
    ActionKind kind;
    int a, b;  // key code, or click x and y
    bool done;
    std::string text; // Type: the characters, as the keyboard's text
};

struct Script {
    std::vector<ScriptAction> actions;
    int64_t limit_ms;  // the run ends as if closed after this long
    int64_t every_ms;  // a dump at this interval; 0 for none
    int max_fps;       // frames are paced to at most this many a second
};

constexpr int64_t DefaultLimitMs = 120000;
constexpr int DefaultMaxFps = 200;

// Parses the script text; false with a message naming the line on the first bad one.
bool script_parse(const std::string& text, Script* script, std::string* error);
// A key name ("left", "z", "space", ...) or a decimal virtual-key code 0..255; -1 when neither.
int script_key_code(const std::string& word);
