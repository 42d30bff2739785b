// Reads the scenario: one directive a line, '#' starts a comment.
#include "scenario.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "bots/bots.h"
#include "world/world.h"

namespace {

// Turns the scenario text into a Scenario, or stops at the first bad line with its number and a
// reason. scenario_parse cuts the text into lines, words_of cuts a line into words, and
// LineParser::line acts on the first word, writing straight into the caller's Scenario. Two values
// enforce the order of directives: a player count of 0 means 'players' has not come yet, and
// framed closes the settings and seats once a frame was read. After a failure the Scenario is left
// partly filled.
constexpr int MaxInputBits = 127;
constexpr int PositionCodes = 16;
constexpr int ResolutionCount = 3;
// Leaves room for the terminating zero. The refusal in seat_words spells the limit out as 15, so
// the two must change together.
constexpr size_t NickMax = sizeof(Player::nick) - 1;
// Far beyond any frame the game measures; keeps the clock arithmetic exact.
constexpr int64_t MaxFrameMs = 1000000000;

// Below and Above are separate for the frame length, which words them differently; the other
// callers treat both as out of range.
enum class Number { Ok, NotANumber, Below, Above };

// Tells a word that is no number from one out of range, so each gets its own message.
Number parse_int(const std::string& word, int64_t lo, int64_t hi, int64_t* value)
{
    if (word.empty()) return Number::NotANumber;
    // strtoll sets errno on overflow but never clears it, so a stale ERANGE would make a good
    // number look out of range.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(word.c_str(), &end, 10);
    // The whole word must be used up: "12x" stops at the 'x' and is refused, as is a word without
    // digits.
    if (end == word.c_str() || *end != '\0') return Number::NotANumber;
    // On overflow strtoll returns the smallest or largest long long, so the sign tells on which
    // side the word lies.
    if (errno == ERANGE) return v < 0 ? Number::Below : Number::Above;
    if (v < lo) return Number::Below;
    if (v > hi) return Number::Above;
    *value = v;
    return Number::Ok;
}

bool printable_word(const std::string& word)
{
    // As unsigned values, bytes above 127 compare greater than '~' and are refused.
    for (unsigned char c : word)
        if (c <= ' ' || c > '~') return false;
    return true;
}

std::vector<std::string> words_of(const std::string& line)
{
    // A '#' cuts the line even inside a word: the nick "a#b" is read as "a". Without one, find
    // returns npos and substr keeps everything.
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

    // Returns false so that a caller can record the reason and refuse in a single statement.
    bool fail(const std::string& reason)
    {
        why = reason;
        return false;
    }

    // The checks clock_step and resolution share. range is the wording that completes "must be",
    // so it has to agree with lo and hi. value is written only on success.
    bool settings(const std::vector<std::string>& w, int64_t* value, int64_t lo, int64_t hi, const char* range)
    {
        if (framed) return fail("'" + w[0] + "' after the first frame");
        if (w.size() != 2) return fail("expected '" + w[0] + " NUMBER'");
        switch (parse_int(w[1], lo, hi, value)) {
        case Number::Ok: return true;
        case Number::NotANumber: return fail(w[0] + " '" + w[1] + "' is not a whole number");
        default: return fail(w[0] + " must be " + range);
        }
    }

    // SLOT CODE NICK of a seat or bot line, each with its own refusal.
    bool seat_words(const std::vector<std::string>& w, Seat* seat)
    {
        int64_t slot = 0, code = 0;
        // line lets nothing past before 'players', so the count is at least 1 and the range is
        // never empty. With 2 players the slots are 0 and 1.
        switch (parse_int(w[1], 0, s.players - 1, &slot)) {
        case Number::Ok: break;
        case Number::NotANumber: return fail("slot '" + w[1] + "' is not a whole number");
        default:
            return fail("slot " + w[1] + " is not below the player count " + std::to_string(s.players) + " (0 to " +
                        std::to_string(s.players - 1) + ")");
        }
        switch (parse_int(w[2], 0, PositionCodes - 1, &code)) {
        case Number::Ok: break;
        case Number::NotANumber: return fail("position code '" + w[2] + "' is not a whole number");
        default: return fail("position code " + w[2] + " is out of range (0 to 15)");
        }
        if (w[3].size() > NickMax) return fail("nick longer than 15 characters");
        if (!printable_word(w[3])) return fail("nick holds a character that is not printable ASCII");
        seat->slot = (int)slot;
        seat->code = (int)code;
        seat->nick = w[3];
        return true;
    }

    // Of several seat and bot lines for one slot the last holds.
    void place(const Seat& seat)
    {
        for (Seat& old : s.seats)
            if (old.slot == seat.slot) {
                // The whole seat is replaced, level included, so a later 'seat' line turns a
                // computer player's slot back into a person's.
                old = seat;
                return;
            }
        s.seats.push_back(seat);
    }

    bool line(const std::vector<std::string>& w)
    {
        const std::string& d = w[0];
        if (s.players == 0 && d != "players") return fail("the first directive must be 'players N'");
        int64_t v = 0;
        if (d == "players") {
            // The slots and the number of input values per frame are checked against the count, so
            // it may not change once given.
            if (s.players != 0) return fail("'players' given twice");
            if (w.size() != 2) return fail("expected 'players N'");
            switch (parse_int(w[1], 1, MaxPlayers, &v)) {
            case Number::Ok: break;
            case Number::NotANumber: return fail("players '" + w[1] + "' is not a whole number");
            default: return fail("players must be 1 to 16");
            }
            s.players = (int)v;
            return true;
        }
        if (d == "clock_step") {
            // The 32-bit bounds make the narrowing below lossless.
            if (!settings(w, &v, INT32_MIN, INT32_MAX, "a 32-bit integer")) return false;
            s.clock_step = (int)v;
            return true;
        }
        if (d == "resolution") {
            if (!settings(w, &v, 0, ResolutionCount - 1, "0, 1 or 2")) return false;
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
            if (w.size() != 4) return fail("expected 'seat SLOT CODE NICK'");
            Seat seat{};
            if (!seat_words(w, &seat)) return false;
            place(seat);
            return true;
        }
        if (d == "bot") {
            if (framed) return fail("'bot' after the first frame");
            if (w.size() != 4 && w.size() != 5) return fail("expected 'bot SLOT CODE NICK [easy|normal|hard]'");
            Seat seat{};
            if (!seat_words(w, &seat)) return false;
            seat.bot_level = w.size() == 5 ? bot_level_from_name(w[4].c_str()) : BotNormal;
            // A level equal to BotOff is refused as well: a person is seated with 'seat'.
            if (seat.bot_level <= BotOff)
                return fail("no computer player level '" + w[4] + "' (easy, normal or hard)");
            place(seat);
            return true;
        }
        if (d == "frame") {
            size_t n = (size_t)s.players;
            // The line holds "frame", MS and n values, so n + 2 words, or n + 3 with 'space'. For
            // 2 players 'frame 20 0 5' has four and 'frame 20 0 5 space' five; a fifth word other
            // than 'space' is refused.
            bool space = w.size() == n + 3 && w.back() == "space";
            if (w.size() != n + 2 && !space)
                return fail("expected 'frame MS' and " + std::to_string(n) + " input values, then optionally 'space'");
            ScenarioStep step;
            step.kind = ScenarioStep::Kind::Frame;
            step.space = space;
            switch (parse_int(w[1], 0, MaxFrameMs, &step.ms)) {
            case Number::Ok: break;
            case Number::NotANumber: return fail("frame length '" + w[1] + "' is not a whole number of milliseconds");
            case Number::Below: return fail("frame length must be 0 or more milliseconds");
            case Number::Above: return fail("frame length must be at most 1000000000 milliseconds");
            }
            // Slot i's value is word 2 + i. Exactly n values are stored, which run relies on when
            // it reads one for each player.
            for (size_t i = 0; i < n; i++) {
                switch (parse_int(w[2 + i], 0, MaxInputBits, &v)) {
                case Number::Ok: break;
                case Number::NotANumber: return fail("input value '" + w[2 + i] + "' is not a whole number");
                default: return fail("input values are 0 to 127");
                }
                step.bits.push_back((int)v);
            }
            s.steps.push_back(step);
            framed = true;
            return true;
        }
        if (d == "shot") {
            // A shot saves the picture of the frame before it, so there has to be one.
            if (!framed) return fail("'shot' before the first frame");
            if (w.size() != 2) return fail("expected 'shot PATH'");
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
    LineParser parser{*scenario, false, {}};
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines count too, so the number matches what an editor shows.
    int number = 0;
    while (std::getline(in, line)) {
        number++;
        // getline strips only the '\n', so files with CRLF line ends leave a '\r' behind.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> w = words_of(line);
        if (w.empty()) continue;
        if (!parser.line(w)) {
            *error = "line " + std::to_string(number) + ": " + parser.why;
            return false;
        }
    }
    // Reached with no players only when the text had no directives at all, as any other first
    // directive has already failed.
    if (scenario->players == 0) {
        *error = "line " + std::to_string(number) + ": no 'players N' directive";
        return false;
    }
    return true;
}
