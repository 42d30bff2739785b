// Reads the scenario: one directive a line, '#' starts a comment.
#include "scenario.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "bots/bots.h"
#include "world/world.h"

namespace {

// Text comes in line by line: each line is cut into words, and one parser object checks them and
// writes straight into the caller's Scenario as settings, seats or steps. The player count has to
// come first, since seat slots and the width of a frame line are checked against it. The first
// frame closes the settings and seats, so neither can change between frames. Parsing stops at the
// first bad line, and the reason kept in the parser becomes the error, with the line number in
// front.
constexpr int MaxInputBits = 127;
constexpr int PositionCodes = 16;
constexpr int ResolutionCount = 3;
// Leaves one byte of the field for the terminator. The messages below spell the limit out as 15,
// so they have to follow if the field changes.
constexpr size_t NickMax = sizeof(Player::nick) - 1;
// Far beyond any frame the game measures; keeps the clock arithmetic exact.
constexpr int64_t MaxFrameMs = 1000000000;

// The whole word must be one decimal number from lo to hi, both included; otherwise *value stays
// as it was. For '12x' strtoll stops at the x, so the word is refused.
bool parse_int(const std::string& word, int64_t lo, int64_t hi, int64_t* value)
{
    if (word.empty()) return false;
    // strtoll clamps a number too large for it and tells only through errno, which it does not
    // clear on success; a leftover ERANGE would refuse a good number.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(word.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
    *value = v;
    return true;
}

std::vector<std::string> words_of(const std::string& line)
{
    // Without a '#' find gives npos and substr keeps the whole line. A '#' inside a nick or a path
    // cuts there too.
    std::string text = line.substr(0, line.find('#'));
    std::istringstream in(text);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

struct LineParser {
    Scenario& s;
    bool framed = false;
    std::string why;

    bool fail(const std::string& reason)
    {
        why = reason;
        return false;
    }

    bool settings(const std::vector<std::string>& w, int64_t* value, int64_t lo, int64_t hi)
    {
        if (framed) return fail("'" + w[0] + "' after the first frame");
        if (w.size() != 2 || !parse_int(w[1], lo, hi, value)) return fail("expected '" + w[0] + " NUMBER'");
        return true;
    }

    bool line(const std::vector<std::string>& w)
    {
        const std::string& d = w[0];
        // A count of 0 stands for 'not given yet', which works because the directive itself
        // accepts nothing below 1.
        if (s.players == 0 && d != "players") return fail("the first directive must be 'players N'");
        int64_t v = 0;
        if (d == "players") {
            if (s.players != 0) return fail("'players' given twice");
            if (w.size() != 2 || !parse_int(w[1], 1, MaxPlayers, &v)) return fail("expected 'players N', N 1 to 16");
            s.players = (int)v;
            return true;
        }
        if (d == "clock_step") {
            if (!settings(w, &v, INT32_MIN, INT32_MAX)) return false;
            s.clock_step = (int)v;
            return true;
        }
        if (d == "resolution") {
            if (!settings(w, &v, 0, ResolutionCount - 1)) return false;
            s.resolution = (int)v;
            return true;
        }
        if (d == "overlay") {
            if (framed) return fail("'overlay' after the first frame");
            if (w.size() != 2 || w[1] != "on") return fail("expected 'overlay on'");
            s.overlay = true;
            return true;
        }
        if (d == "seat") {
            if (framed) return fail("'seat' after the first frame");
            int64_t slot, code;
            // The word count is tested first, so the short circuit keeps w[1] to w[3] from being
            // read on a shorter line. With 4 players the slots run from 0 to 3.
            if (w.size() != 4 || !parse_int(w[1], 0, s.players - 1, &slot) ||
                !parse_int(w[2], 0, PositionCodes - 1, &code))
                return fail("expected 'seat SLOT CODE NICK', SLOT below the player count, CODE 0 to 15");
            if (w[3].size() > NickMax) return fail("nick longer than 15 characters");
            s.seats.push_back(Seat{(int)slot, (int)code, w[3]});
            return true;
        }
        if (d == "bot") {
            if (framed) return fail("'bot' after the first frame");
            int64_t slot, code;
            // Worked out before the word count is checked, so w[4] is read only when there are
            // exactly five words. A level at or below BotOff is refused with the other errors.
            int level = w.size() == 5 ? bot_level_from_name(w[4].c_str()) : BotNormal;
            if ((w.size() != 4 && w.size() != 5) || !parse_int(w[1], 0, s.players - 1, &slot) ||
                !parse_int(w[2], 0, PositionCodes - 1, &code) || level <= BotOff)
                return fail("expected 'bot SLOT CODE NICK [easy|normal|hard]', SLOT below the player count, CODE 0 "
                            "to 15");
            if (w[3].size() > NickMax) return fail("nick longer than 15 characters");
            s.seats.push_back(Seat{(int)slot, (int)code, w[3], level});
            return true;
        }
        if (d == "frame") {
            size_t n = (size_t)s.players;
            // For 2 players 'frame 16 1 0' has n + 2 = 4 words, and a fifth is accepted only if it
            // is 'space'.
            bool space = w.size() == n + 3 && w.back() == "space";
            if (w.size() != n + 2 && !space)
                return fail("expected 'frame MS' and " + std::to_string(n) + " input values, then optionally 'space'");
            ScenarioStep step;
            step.kind = ScenarioStep::Kind::Frame;
            step.space = space;
            if (!parse_int(w[1], 0, MaxFrameMs, &step.ms)) return fail("frame length must be 0 or more milliseconds");
            for (size_t i = 0; i < n; i++) {
                if (!parse_int(w[2 + i], 0, MaxInputBits, &v)) return fail("input values are 0 to 127");
                step.bits.push_back((int)v);
            }
            s.steps.push_back(step);
            // Set only once the whole line has passed; from here on settings and seats are refused
            // and shots allowed.
            framed = true;
            return true;
        }
        if (d == "shot") {
            if (w.size() != 2) return fail("expected 'shot PATH'");
            if (!framed) return fail("'shot' before the first frame");
            ScenarioStep step;
            step.kind = ScenarioStep::Kind::Shot;
            step.path = w[1];
            s.steps.push_back(step);
            return true;
        }
        return fail("unknown directive '" + d + "'");
    }
};

} // namespace

bool scenario_parse(const std::string& text, Scenario* scenario, std::string* error)
{
    *scenario = Scenario{};
    // The parser refers to the caller's scenario, so after a failure that still holds whatever the
    // lines before the bad one gave.
    LineParser parser{*scenario, false, {}};
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank and comment lines count too, so the number in an error matches the line in the
        // file.
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = words_of(line);
        // The parser reads w[0] unchecked, so an empty list must not reach it.
        if (w.empty()) continue;
        if (!parser.line(w)) {
            *error = "line " + std::to_string(number) + ": " + parser.why;
            return false;
        }
    }
    // Reached only when the text held no directive, as a different first directive already failed
    // above. The number is then that of the last line, or 0 for empty text.
    if (scenario->players == 0) {
        *error = "line " + std::to_string(number) + ": no 'players N' directive";
        return false;
    }
    return true;
}
