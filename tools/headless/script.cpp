// Reads the headless tool's script, one action a line:
//   limit MS | fps N | every MS dump | at MS ACTION | game MS ACTION   (# starts a comment)
//   ACTION: key down K | key up K | click X Y | close | dump | chase on | chase off | type TEXT (the rest of the line)
#include "script.h"

#include <cstdlib>
#include <sstream>

#include "world/world.h"

namespace {

// Turns script text into a Script, line by line. script_parse() sets the defaults, reads each
// line's first word and number, and hands what follows "at" or "game" to parse_action(), which
// looks keys up through script_key_code(). The first bad line ends the parse, leaving the Script
// partly filled, so it is meant for use only after a true result.
struct KeyName {
    const char* name;
    int code;
};

constexpr KeyName KeyNames[] = {
    {"left", KeyLeft}, {"right", KeyRight}, {"up", KeyUp}, {"down", KeyDown}, {"z", KeyZ},
    {"x", KeyX},       {"c", KeyC},         {"d", KeyD},   {"s", KeyS},       {"space", KeySpace},
    {"k", KeyK},
};

bool parse_number(const std::string& word, int64_t* value)
{
    // strtoll would read an empty word as 0 and leave end on the terminator, so a missing number
    // would pass.
    if (word.empty()) return false;
    char* end = nullptr;
    long long v = strtoll(word.c_str(), &end, 10);
    // The whole word must be a number: "12ms" is refused.
    if (*end != '\0') return false;
    *value = v;
    return true;
}

bool parse_action(std::istringstream& in, ScriptAction* action)
{
    std::string verb;
    in >> verb;
    if (verb == "key") {
        std::string dir, key;
        in >> dir >> key;
        // A missing word leaves key empty, which gives -1 and so fails the line.
        int code = script_key_code(key);
        if (code < 0 || (dir != "down" && dir != "up")) return false;
        action->kind = dir == "down" ? ActionKind::KeyDown : ActionKind::KeyUp;
        action->a = code;
        return true;
    }
    if (verb == "click") {
        std::string xs, ys;
        in >> xs >> ys;
        int64_t x, y;
        if (!parse_number(xs, &x) || !parse_number(ys, &y)) return false;
        if (x < 0 || x > 0xFFFF || y < 0 || y > 0xFFFF) return false;
        action->kind = ActionKind::Click;
        action->a = (int)x;
        action->b = (int)y;
        return true;
    }
    if (verb == "chase") {
        std::string state;
        in >> state;
        if (state != "on" && state != "off") return false;
        action->kind = state == "on" ? ActionKind::ChaseOn : ActionKind::ChaseOff;
        return true;
    }
    if (verb == "type") {
        std::string text;
        std::getline(in, text);
        // getline keeps the space after "type", so at least one character must follow it. Just
        // that one space is dropped; further ones are typed.
        if (text.size() < 2 || text[0] != ' ') return false;
        action->kind = ActionKind::Type;
        action->text = text.substr(1);
        return true;
    }
    if (verb == "close") {
        action->kind = ActionKind::Close;
        return true;
    }
    if (verb == "dump") {
        action->kind = ActionKind::Dump;
        return true;
    }
    return false;
}

}  // namespace

int script_key_code(const std::string& word)
{
    // Names are tried first, in lower case only. "z" gives KeyZ, "40" gives 40 and "300" gives -1.
    for (const KeyName& k : KeyNames) {
        if (word == k.name) return k.code;
    }
    int64_t code;
    if (parse_number(word, &code) && code >= 0 && code <= 255) return (int)code;
    return -1;
}

bool script_parse(const std::string& text, Script* script, std::string* error)
{
    script->actions.clear();
    script->limit_ms = DefaultLimitMs;
    script->every_ms = 0;
    script->max_fps = DefaultMaxFps;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        number++;
        size_t hash = line.find('#');
        // Cut before the action is read, so the text of "type" also ends at a '#'.
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream in(line);
        std::string head, when;
        // Blank and comment-only lines are skipped but still counted, which keeps error line
        // numbers true to the file.
        if (!(in >> head)) continue;
        in >> when;
        int64_t ms = 0;
        bool ok = parse_number(when, &ms) && ms >= 0;
        if (ok && head == "fps") {
            // At least 1, since run() divides by max_fps.
            ok = ms >= 1 && ms <= 1000;
            script->max_fps = (int)ms;
        } else if (ok && head == "limit") {
            script->limit_ms = ms;
        } else if (ok && head == "every") {
            std::string verb;
            in >> verb;
            // Zero is refused because every_ms = 0 means no dumps.
            ok = verb == "dump" && ms > 0;
            script->every_ms = ms;
        } else if (ok && (head == "at" || head == "game")) {
            ScriptAction action{};
            action.clock = head == "at" ? ActionClock::Start : ActionClock::Game;
            action.at_ms = ms;
            ok = parse_action(in, &action);
            // Appending keeps script order, which is the order fire_actions() uses for actions due
            // in the same frame.
            if (ok) script->actions.push_back(action);
        } else {
            ok = false;
        }
        std::string rest;
        // Leftover words fail the line, as in "close now".
        if (ok && (in >> rest)) ok = false;
        if (!ok) {
            *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}
