// Scenarios replayed through skarvel-sim, read back from its JSON lines.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Just enough JSON for the trace: objects, arrays, strings, numbers, null.
struct Json {
    // One struct serves all kinds of value: the parser sets the type and fills the one member that
    // goes with it, and the others stay empty. Null is the default, so a parsed null needs no
    // further work.
    enum class Type { Null, Number, String, Array, Object } type = Type::Null;
    double num = 0;
    std::string str;
    std::vector<Json> arr;
    std::map<std::string, Json> obj;

    // Both lookups go through at(), which throws std::out_of_range for a missing key or index. A
    // field that vanishes from the trace therefore fails the test instead of reading as a default.
    const Json& operator[](const std::string& k) const { return obj.at(k); }
    const Json& operator[](size_t i) const { return arr.at(i); }
    // The type check does not stop the test: for a value that is not a number it records a failure
    // and goes on with 0.
    double n() const
    {
        EXPECT_EQ(type, Type::Number);
        return num;
    }
    // The cast drops any fraction, so 3.9 gives 3. Values that may hold fractions have to be
    // compared through n() instead.
    long long i() const { return (long long)n(); }
};

// A recursive-descent parser over one line of text. It keeps a reference, so the string must
// outlive the reader and stay unchanged while it works. The cursor p only moves forward, and ok,
// once false, stays false; callers test it after value() returns.
struct Reader {
    const std::string& s;
    size_t p = 0;
    bool ok = true;

    void ws()
    {
        while (p < s.size() && isspace((unsigned char)s[p])) p++;
    }
    // Consumes the character only on a match, so a caller may probe for one and then try another.
    // Leading white space is skipped either way.
    bool eat(char c)
    {
        ws();
        if (p < s.size() && s[p] == c) {
            p++;
            return true;
        }
        return false;
    }
    // The caller must already stand on the opening quote, which is skipped without a look. Running
    // out of text ends the loop as a closing quote does and leaves ok untouched.
    std::string string()
    {
        std::string out;
        p++; // opening quote
        while (p < s.size() && s[p] != '"') {
            // Apart from the u form, an escape yields the character after the backslash as it
            // stands: an escaped quote gives a quote without ending the string, and a doubled
            // backslash gives one.
            if (s[p] == '\\' && p + 1 < s.size()) {
                char e = s[++p];
                if (e == 'u' && p + 4 < s.size()) {
                    // Four hex digits become one char: 0041 is 0x41, the letter A. The size test
                    // above ensures that the four characters exist.
                    out += (char)strtol(s.substr(p + 1, 4).c_str(), nullptr, 16);
                    // Leaves p on the last hex digit, because the shared increment at the bottom
                    // of the loop steps over it.
                    p += 4;
                } else {
                    out += e;
                }
            } else {
                out += s[p];
            }
            p++;
        }
        p++;
        return out;
    }
    // Picks the kind of value by its first character and calls itself for members and elements. On
    // bad input it clears ok and still returns what it has read so far.
    Json value()
    {
        Json j;
        ws();
        if (p >= s.size()) {
            ok = false;
        } else if (s[p] == '{') {
            j.type = Json::Type::Object;
            p++;
            // Empty braces are handled first because the do loop below reads a member before it
            // tests anything. The array branch follows the same pattern.
            if (!eat('}')) {
                do {
                    ws();
                    std::string k = string();
                    if (!eat(':')) ok = false;
                    // A repeated key overwrites the earlier value. The loop tests ok before
                    // looking for a comma, so an error deep inside a nested value ends all the
                    // enclosing loops too.
                    j.obj[k] = value();
                } while (ok && eat(','));
                if (!eat('}')) ok = false;
            }
        } else if (s[p] == '[') {
            j.type = Json::Type::Array;
            p++;
            if (!eat(']')) {
                do j.arr.push_back(value());
                while (ok && eat(','));
                if (!eat(']')) ok = false;
            }
        } else if (s[p] == '"') {
            j.type = Json::Type::String;
            j.str = string();
        } else if (s.compare(p, 4, "null") == 0) {
            // Only the cursor moves: the type is already Null from construction.
            p += 4;
        } else {
            char* end = nullptr;
            // c_str() ends in a null character, so strtod cannot run past the text. It also
            // accepts nan and inf, so such values reach the isfinite checks of the random match as
            // numbers rather than as parse errors.
            j.num = strtod(s.c_str() + p, &end);
            // No conversion means that no known kind of value starts here. The words true and
            // false end up here as well and count as errors.
            if (end == s.c_str() + p) ok = false;
            p = end - s.c_str();
            j.type = Json::Type::Number;
        }
        return j;
    }
};

// The outcome of one run of the tool: its exit code, one parsed value per line of standard output,
// and the whole text of standard error. The status stays -1 if the process could not be started or
// did not exit normally.
struct SimRun {
    int status = -1;
    std::vector<Json> frames;
    std::string err;
};

// Runs the tool through the shell and collects everything before returning. A line that does not
// parse is reported but still added, so frame indexes keep matching output lines. The exit status
// is left for the caller to judge, since some tests expect a failure.
SimRun simulate(const std::string& scenario)
{
    SimRun run;
    // CTest runs the scenario tests as parallel processes: each needs its own file.
    std::string err_path = testing::TempDir() + "skarvel-sim-stderr-" + std::to_string(getpid()) + ".txt";
    // popen hands back standard output only, so standard error goes to a file. Merging the two
    // would put error text among the JSON lines.
    std::string cmd = std::string(SKARVEL_RUN_DIR "/skarvel-sim ") + scenario + " 2>" + err_path;
    FILE* out = popen(cmd.c_str(), "r");
    if (!out) return run;
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) text.append(buf, n);
    // pclose waits for the command to end, so the error file is complete when it is read below.
    // Output was drained first; closing earlier could cut the tool off while it still writes.
    int st = pclose(out);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The reader refers to line itself, so parsing must finish before the next getline
        // overwrites it.
        Reader r{line};
        run.frames.push_back(r.value());
        EXPECT_TRUE(r.ok) << line;
    }
    std::ifstream e(err_path);
    std::stringstream es;
    es << e.rdbuf();
    run.err = es.str();
    e.close();
    std::remove(err_path.c_str());
    return run;
}

std::string scenario_path(const char* name)
{
    return std::string(SKARVEL_SOURCE_DIR "/tests/scenarios/") + name;
}

// A non-zero exit is recorded with the tool's error text, but the run is returned all the same.
// Callers therefore check the number of frames before they index into them.
SimRun simulate_file(const char* name)
{
    SimRun run = simulate(scenario_path(name));
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
}

// Compares the whole message, not a part of it, so a changed exclamation mark is enough to miss.
bool has_message(const Json& frame, const std::string& text)
{
    for (const Json& m : frame["messages"].arr)
        if (m.str == text) return true;
    return false;
}

// Frames are 100 ms long and index k holds frame k + 1. The timer falls from 4500: after ten
// frames, index 9, it is 4500 - 1000 = 3500, and after 45 frames, index 44, it is 0. The four
// sounds fall where it passes 3000, 2000, 1000 and 0.
TEST(Scenario, FaceoffCountdownSoundsPlacesAndDrops)
{
    SimRun run = simulate_file("faceoff.scn");
    ASSERT_EQ(run.frames.size(), 50u);
    std::vector<std::pair<long long, long long>> sounds;
    for (const Json& f : run.frames)
        if (f["sound"].i() != 0) sounds.emplace_back(f["frame"].i(), f["sound"].i());
    const std::vector<std::pair<long long, long long>> expected = {{15, 6}, {25, 7}, {35, 8}, {45, 9}};
    EXPECT_EQ(sounds, expected);
    EXPECT_EQ(run.frames[0]["frame_ms"].i(), 100);
    EXPECT_EQ(run.frames[0]["fps"].i(), 10);
    EXPECT_EQ(run.frames[8]["players"][0][0].n(), 100.0); // not placed before 3500
    const Json& placed = run.frames[9];
    EXPECT_EQ(placed["phase_timer"].i(), 3500);
    EXPECT_EQ(placed["players"][0][0].n(), 768.0);
    EXPECT_EQ(placed["players"][1][0].n(), 1898.0);
    EXPECT_EQ(placed["players"][0][6].i(), 2000);
    EXPECT_EQ(placed["players"][1][6].i(), 0);
    const Json& dropped = run.frames[44];
    EXPECT_EQ(dropped["phase_timer"].i(), 0);
    EXPECT_EQ(dropped["puck"][0].n(), 1028.0);
    EXPECT_EQ(dropped["puck"][1].n(), 512.0);
    EXPECT_EQ(dropped["puck"][4].i(), -1);
    // Live play moves the clock: 100 ms of clock_step 10.
    EXPECT_EQ(run.frames[45]["clock_ms"].i(), 1200000 - 1000);

    // The relative name is resolved in the test's own working directory, which the tool inherits
    // as a child process.
    std::ifstream bmp("faceoff_shot.bmp", std::ios::binary);
    ASSERT_TRUE(bmp) << "the shot was not written";
    std::string data((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
    // 54 bytes are the two BMP headers, 14 + 40. A row is 794 * 3 = 2382 bytes, and BMP pads rows
    // to a multiple of four, hence 2384 in the size check below.
    ASSERT_GE(data.size(), 54u);
    EXPECT_EQ(data.substr(0, 2), "BM");
    // Resolution 1: 794 x 556, rows of 2382 bytes padded to 2384.
    EXPECT_EQ(data.size(), 54u + 2384u * 556u);
}

// Finds the frame of the goal first, then the first later frame with a message. The 2299 ms are
// the way from 7999 down to 5700 on the phase timer.
TEST(Scenario, ShotIntoTheEmptyNetAndTheGoalMessage2299msLater)
{
    SimRun run = simulate_file("goal.scn");
    size_t goal = 0;
    while (goal < run.frames.size() && run.frames[goal]["blue_goals"].i() == 0) goal++;
    ASSERT_LT(goal, run.frames.size());
    const Json& g = run.frames[goal];
    EXPECT_EQ(g["sound"].i(), 11);
    EXPECT_EQ(g["red_goals"].i(), 0);
    EXPECT_EQ(run.frames[goal - 1]["phase_timer"].i(), 0);
    // The goal millisecond left 7999; the frame's remaining milliseconds count on from there.
    long long after_goal = 7999 - g["phase_timer"].i();
    // If the puck goes in with 40 ms of the frame left, the timer reads 7959 and this is 40. It
    // must be smaller than the frame itself, or the goal would belong to an earlier frame.
    ASSERT_GE(after_goal, 0);
    ASSERT_LT(after_goal, g["frame_ms"].i());
    size_t m = goal + 1;
    while (m < run.frames.size() && run.frames[m]["messages"].arr.empty()) m++;
    ASSERT_LT(m, run.frames.size());
    const Json& msg = run.frames[m];
    EXPECT_TRUE(has_message(msg, "Ada scores!!!"));
    EXPECT_EQ(msg["sound"].i(), 15); // from 0:0 to 1:0 for BLUE
    EXPECT_EQ(msg["was_tied"].i(), 0);
    // Together with the next check this brackets the moment: the timer was still above 5700 one
    // frame earlier and has reached it now, whatever the frame length.
    EXPECT_GT(run.frames[m - 1]["phase_timer"].i(), 5700);
    EXPECT_LE(msg["phase_timer"].i(), 5700);
    // The puck is frozen where it scored until the drop.
    EXPECT_EQ(msg["puck"][0].n(), g["puck"][0].n());
    EXPECT_EQ(g["puck"][4].i(), 0);
    EXPECT_EQ(g["puck"][5].i(), 0);
}

// Every frame with a message is taken for the end of a period, so any other announcement in this
// scenario would fail the sound, clock and count checks.
TEST(Scenario, PeriodsEndWaitForSpaceAndTheMatchRestarts)
{
    SimRun run = simulate_file("period.scn");
    std::vector<size_t> ends;
    for (size_t k = 0; k < run.frames.size(); k++) {
        if (run.frames[k]["messages"].arr.empty()) continue;
        ends.push_back(k);
        EXPECT_EQ(run.frames[k]["sound"].i(), 10);
        EXPECT_EQ(run.frames[k]["clock_ms"].i(), 0);
    }
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_TRUE(has_message(run.frames[ends[0]], "Period over."));
    EXPECT_TRUE(has_message(run.frames[ends[1]], "Period over."));
    EXPECT_TRUE(has_message(run.frames[ends[2]], "Match over."));
    // Without SPACE the hold keeps the timer at 8998 at every frame's end.
    EXPECT_EQ(run.frames[76]["phase_timer"].i(), 8998);
    EXPECT_EQ(run.frames[76]["period"].i(), 1);
    // Frame 78 holds SPACE: the hold passes in its first millisecond, then 99 more run.
    const Json& next = run.frames[77];
    // The next period starts its timer at 4000 and a new match at 4500. In both cases the
    // remaining 99 ms of the 100 ms frame are already gone, giving 3901 here and 4401 below.
    EXPECT_EQ(next["phase_timer"].i(), 4000 - 99);
    EXPECT_EQ(next["period"].i(), 2);
    EXPECT_EQ(next["clock_ms"].i(), 1200000);
    EXPECT_EQ(next["sound"].i(), 0);
    // The last frame with SPACE, after the third period: a new match.
    const Json& restart = run.frames[run.frames.size() - 11];
    EXPECT_EQ(restart["phase_timer"].i(), 4500 - 99);
    EXPECT_EQ(restart["period"].i(), 1);
    EXPECT_EQ(restart["sound"].i(), 5);
    EXPECT_EQ(restart["blue_goals"].i(), 0);
}

TEST(Scenario, EveryPowerUpKindIsTakenWhereItSpawns)
{
    SimRun run = simulate_file("powerups.scn");
    // The index is the kind of power-up, and the checks below rely on it, so the order must not
    // change. Entry 4 stands before the player's name rather than after it, which is why the
    // search accepts a match anywhere in the message.
    const char* suffixes[] = {" got the baseball.",           " goes mad with his axe!",
                              " activated the mirror.",       " makes the gravity a little bit tricky.",
                              "gravity set to the right by ", " activated the network.",
                              " got the invisibility."};
    bool seen[7] = {};
    // Starts at 1 because each frame is compared with the one before it.
    for (size_t k = 1; k < run.frames.size(); k++) {
        const Json& f = run.frames[k];
        for (const Json& m : f["messages"].arr) {
            for (int kind = 0; kind < 7; kind++) {
                if (m.str.find(suffixes[kind]) == std::string::npos) continue;
                seen[kind] = true;
                // Spawned and taken in the same millisecond: the list never showed it.
                EXPECT_EQ(f["powerups"].arr.size(), run.frames[k - 1]["powerups"].arr.size()) << m.str;
                if (kind == 2) {
                    EXPECT_EQ(f["mirror_flags"].i(), 1); // Rex is RED
                } else if (kind == 5) {
                    EXPECT_EQ(f["network_flags"].i(), 2); // Ed is BLUE
                } else if (kind == 3) {
                    EXPECT_GT(f["gravity_left_ms"].i(), 0);
                } else if (kind == 4) {
                    EXPECT_GT(f["gravity_right_ms"].i(), 0);
                }
            }
        }
    }
    // Without this the test would pass on a trace with no pickups at all, since the checks above
    // run only when a message matches.
    for (int kind = 0; kind < 7; kind++) EXPECT_TRUE(seen[kind]) << "kind " << kind;
}

TEST(Scenario, BatAndAxeHitWithTheirTextsAndTheBloodDecal)
{
    SimRun run = simulate_file("weapons.scn");
    size_t hit = 0;
    while (hit < run.frames.size() && run.frames[hit]["blood"][0].i() == 0) hit++;
    // The frame after the hit is read as well, so it has to exist.
    ASSERT_LT(hit + 1, run.frames.size());
    const Json& f = run.frames[hit];
    const std::vector<std::string> expected = {"Vik got the message...", "Man down!   Vik is down!",
                                               "Ada has smashed Vik with his axe."};
    std::vector<std::string> texts;
    for (const Json& m : f["messages"].arr) texts.push_back(m.str);
    // Comparing whole lists fixes the order of the three texts and rules out a fourth.
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(f["sound"].i(), 20);
    const Json& victim = f["players"][1];
    EXPECT_EQ(victim[6].i(), -5000);
    EXPECT_EQ(f["blood"][3].n(), f["players"][0][4].n()); // the attacker's heading
    EXPECT_NEAR(f["blood"][1].n(), victim[0].n(), 2.0);
    // The decal is stamped at the start of the next frame.
    EXPECT_EQ(run.frames[hit + 1]["blood"][0].i(), 0);
    // Only the flag in element 0 is cleared; the position next to it keeps its old value.
    EXPECT_EQ(run.frames[hit + 1]["blood"][1].i(), f["blood"][1].i());
}

// The process id keeps parallel test processes apart, while the same name within one process is
// overwritten. The temporary stream is destroyed at the end of its statement, so the text is
// flushed and closed before the tool opens the path.
std::string write_temp(const std::string& name, const std::string& text)
{
    std::string path = testing::TempDir() + std::to_string(getpid()) + "-" + name;
    std::ofstream(path) << text;
    return path;
}

// Each scenario must end with exit code 2 and no output, even when valid frame lines come before
// the bad one, as in the first case. That shows the whole text is checked before anything runs.
TEST(Scenario, MalformedLineStopsWithItsNumberAndItsOwnReasonAndNothingRuns)
{
    struct Case {
        const char* text;
        int line;
        const char* says;
    } cases[] = {
        {"players 2\nframe 10 0 0\nframe 10 0\n", 3, "expected 'frame MS' and 2 input values"},
        {"# comment\n\nplayers 2\nframe 10 0 128\n", 4, "input values are 0 to 127"},
        {"players 2\nframe -1 0 0\n", 2, "frame length must be 0 or more"},
        {"players 1\nframe 1000000001 0\n", 2, "frame length must be at most 1000000000"},
        {"players 1\nframe 99999999999999999999 0\n", 2, "frame length must be at most 1000000000"},
        {"players 1\nframe 10x 0\n", 2, "frame length '10x' is not a whole number"},
        {"players 2\nframe 10 0 0 jump\n", 2, "expected 'frame MS'"},
        {"frame 10 0\nplayers 1\n", 1, "the first directive must be 'players N'"},
        {"players 17\n", 1, "players must be 1 to 16"},
        {"players 2\nseat 2 0 Ada\n", 2, "slot 2 is not below the player count 2"},
        {"players 2\nseat 0 16 Ada\n", 2, "position code 16 is out of range"},
        {"players 2\nseat 0 1\n", 2, "expected 'seat SLOT CODE NICK'"},
        {"players 2\nseat 0 1 Sixteen_letters_\n", 2, "nick longer than 15 characters"},
        {"players 2\nseat 0 1 Bj\xc3\xb6rn\n", 2, "nick holds a character that is not printable ASCII"},
        {"players 2\nbot 1 1 \x01\x02\n", 2, "nick holds a character that is not printable ASCII"},
        {"players 1\nfly 3\n", 2, "unknown directive 'fly'"},
        {"players 1\nframe 10 0\nclock_step 5\n", 3, "'clock_step' after the first frame"},
        {"players 1\nshot x.bmp\n", 2, "'shot' before the first frame"},
        {"players 1\nframe 10 0\nshot\n", 3, "expected 'shot PATH'"},
        {"players 1\nresolution 3\n", 2, "resolution must be 0, 1 or 2"},
        {"players 1\nresolution big\n", 2, "resolution 'big' is not a whole number"},
        {"players 1\nframe 10 0\noverlay on\n", 3, "'overlay' after the first frame"},
        {"players 1\noverlay off\n", 2, "expected 'overlay on'"},
        {"players 2\nbot 1 3 Bo expert\n", 2, "no computer player level 'expert'"},
        {"players 2\nbot 2 3 Bo\n", 2, "slot 2 is not below the player count 2"},
        {"players 2\nbot 1 3 Bo hard now\n", 2, "expected 'bot SLOT CODE NICK"},
        {"players 2\nframe 10 0 0\nbot 1 3 Bo\n", 3, "'bot' after the first frame"},
    };
    for (const Case& c : cases) {
        SimRun run = simulate(write_temp("malformed.scn", c.text));
        EXPECT_EQ(run.status, 2) << c.text;
        EXPECT_TRUE(run.frames.empty()) << c.text;
        EXPECT_NE(run.err.find("line " + std::to_string(c.line) + ": " + c.says), std::string::npos)
            << c.text << run.err;
    }
}

// The whole standard output of the tool for a scenario text.
std::string trace_of(const std::string& name, const std::string& text)
{
    std::string cmd = std::string(SKARVEL_RUN_DIR "/skarvel-sim ") + write_temp(name, text) + " 2>/dev/null";
    FILE* out = popen(cmd.c_str(), "r");
    std::string trace;
    // A failed start gives an empty trace, and the exit status is not looked at. Callers must rule
    // out an empty result before comparing two traces, as two failures would be equal.
    if (!out) return trace;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, out)) > 0) trace.append(buf, n);
    pclose(out);
    return trace;
}

TEST(Scenario, ComputerPlayerIgnoresItsFrameBitsAndReplaysTheSame)
{
    // A person in slot 0 skating right, a computer player in slot 1; only the bits given for slot 1 differ.
    auto text = [](int bot_bits) {
        std::string s = "players 2\nseat 0 0 Ada\nbot 1 1 Bo hard\n";
        for (int f = 0; f < 500; f++) s += "frame 16 2 " + std::to_string(bot_bits) + "\n";
        return s;
    };
    std::string a = trace_of("bot-a.scn", text(0));
    // 127 sets all seven input bits, the largest value a frame line accepts, so this run differs
    // from the first as much as it can.
    std::string b = trace_of("bot-b.scn", text(127));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, b) << "the frame lines' bits reached the computer player's slot";
    EXPECT_EQ(a, trace_of("bot-a.scn", text(0))) << "the same scenario gave another trace";
    std::istringstream lines(a);
    std::string line;
    std::set<long long> bot_bits;
    bool was_live = false;
    while (std::getline(lines, line)) {
        Reader r{line};
        Json frame = r.value();
        // Placing the players for a faceoff clears everybody's bits; in play the person's stay as given.
        if (frame["phase_timer"].i() == 0 && was_live) {
            EXPECT_EQ(frame["players"][0][15].i(), 2);
        }
        // Remembers whether this frame ended in play. The check above needs two such frames in a
        // row, because the first one after a faceoff may still show cleared bits.
        was_live = frame["phase_timer"].i() == 0;
        bot_bits.insert(frame["players"][1][15].i());
    }
    EXPECT_GT(bot_bits.size(), 2u) << "the computer player hardly used its keys";
}

TEST(Scenario, LastSeatOrBotLineForASlotHolds)
{
    // Slot 1 skates left on its frame bits when a person holds it; a computer player ignores them.
    auto text = [](const std::string& seats) {
        std::string s = "players 2\nseat 0 0 Ada\n" + seats;
        for (int f = 0; f < 300; f++) s += "frame 16 0 8\n";
        return s;
    };
    const std::string person = trace_of("seat-person.scn", text("seat 1 1 Bo\n"));
    const std::string bot = trace_of("seat-bot.scn", text("bot 1 1 Bo hard\n"));
    ASSERT_FALSE(person.empty());
    // The two traces must differ, or the equalities below could not tell which of the two lines
    // took effect.
    ASSERT_NE(person, bot);
    EXPECT_EQ(trace_of("seat-bot-then-person.scn", text("bot 1 1 Bo hard\nseat 1 1 Bo\n")), person)
        << "a seat line after a bot line for the slot kept the computer player";
    EXPECT_EQ(trace_of("seat-person-then-bot.scn", text("seat 1 1 Bo\nbot 1 1 Bo hard\n")), bot);
    // The earlier line differs in both position code and nick, so an equal trace means that
    // neither of them was left behind.
    EXPECT_EQ(trace_of("seat-renamed.scn", text("seat 1 4 Cy\nseat 1 1 Bo\n")), person);
}

std::string file_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the same scenario with and without the overlay and keeps three texts for each: the state of
// all frames and the two pictures. State and second picture must match exactly; the first picture
// must differ.
TEST(Scenario, OverlayOnChangesOnlyThePicturesThatHaveHints)
{
    // Shot 1 at the countdown's "2", shot 2 in live play long after "GO!", with nothing running.
    std::string runs[2][3];
    for (int overlay = 0; overlay < 2; overlay++) {
        std::string dir = testing::TempDir() + std::to_string(getpid()) + "-overlay" + std::to_string(overlay);
        std::string text = std::string("players 1\n") + (overlay ? "overlay on\n" : "") + "seat 0 0 Ada\n";
        for (int i = 0; i < 25; i++) text += "frame 100 0\n";
        text += "shot " + dir + "-1.bmp\n";
        for (int i = 0; i < 40; i++) text += "frame 100 0\n";
        text += "shot " + dir + "-2.bmp\n";
        SimRun run = simulate(write_temp("overlay" + std::to_string(overlay) + ".scn", text));
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(run.frames.size(), 65u);
        // 25 frames of 100 ms take the timer from 4500 to 2000. The 40 that follow end 2000 ms
        // after it reaches 0.
        EXPECT_EQ(run.frames[24]["phase_timer"].i(), 2000);
        // The random state is part of the comparison, so an overlay that drew even one number from
        // the game's generator would be noticed.
        for (const Json& f : run.frames)
            runs[overlay][0] += std::to_string(f["rand_state"].i()) + " " + std::to_string(f["phase_timer"].i()) + " " +
                                std::to_string(f["players"][0][0].n()) + "\n";
        runs[overlay][1] = file_text(dir + "-1.bmp");
        runs[overlay][2] = file_text(dir + "-2.bmp");
        ASSERT_FALSE(runs[overlay][1].empty());
        std::remove((dir + "-1.bmp").c_str());
        std::remove((dir + "-2.bmp").c_str());
    }
    EXPECT_EQ(runs[0][0], runs[1][0]);
    EXPECT_NE(runs[0][1], runs[1][1]);
    EXPECT_EQ(runs[0][2], runs[1][2]);
}

// Feeds 16 players random input and checks ranges instead of exact values. The seed is fixed, and
// mt19937 with plain remainders gives the same numbers with any standard library, so a failure can
// be repeated.
TEST(Scenario, LongRandomMatchStaysFiniteAndInRange)
{
    std::mt19937 rng(20240601);
    std::ostringstream s;
    // At 40 per millisecond, a period's 1200000 on the clock lasts 30000 ms of play, short enough
    // for 2500 frames to get past the first period.
    s << "players 16\nclock_step 40\n";
    const char* nicks[] = {"Ada", "Bo", "Cy",  "Di", "Ed",  "Fay", "Gus", "Hal",
                           "Ivy", "Jo", "Kip", "Lu", "Max", "Ned", "Oz",  "Pia"};
    // 7 and 16 have no common factor, so the codes run 0, 7, 14, 5 and so on, and each of the 16
    // is given out once.
    for (int i = 0; i < 16; i++) s << "seat " << i << " " << (i * 7) % 16 << " " << nicks[i] << "\n";
    const int frames = 2500;
    for (int k = 0; k < frames; k++) {
        // Lengths run from 0 to 150, while the trace may report at most 100, so both empty and
        // overlong frames are covered.
        s << "frame " << rng() % 151;
        for (int i = 0; i < 16; i++) s << " " << rng() % 128;
        // About one frame in ten holds SPACE. Without it the match would stay in the hold at the
        // end of the first period.
        if (rng() % 10 == 0) s << " space";
        s << "\n";
    }
    SimRun run = simulate(write_temp("random.scn", s.str()));
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.frames.size(), (size_t)frames);
    long long goals = 0, messages = 0, period_max = 0;
    for (const Json& f : run.frames) {
        SCOPED_TRACE("frame " + std::to_string(f["frame"].i()));
        EXPECT_GE(f["frame_ms"].i(), 0);
        EXPECT_LE(f["frame_ms"].i(), 100);
        EXPECT_GE(f["period"].i(), 1);
        EXPECT_LE(f["period"].i(), 3);
        EXPECT_GE(f["phase_timer"].i(), 0);
        EXPECT_LE(f["phase_timer"].i(), 10000);
        EXPECT_LE(f["clock_ms"].i(), 1200000);
        // The lower bound is one clock step below zero.
        EXPECT_GE(f["clock_ms"].i(), -40);
        EXPECT_GE(f["sound"].i(), 0);
        EXPECT_LE(f["sound"].i(), 20);
        for (const char* k : {"mirror_flags", "network_flags"}) {
            EXPECT_GE(f[k].i(), 0);
            EXPECT_LE(f[k].i(), 3);
        }
        for (size_t i = 0; i < 4; i++) EXPECT_TRUE(std::isfinite(f["puck"][i].n()));
        EXPECT_GE(f["puck"][0].n(), 0.0);
        EXPECT_GE(f["puck"][1].n(), 0.0);
        ASSERT_EQ(f["players"].arr.size(), 16u);
        for (const Json& p : f["players"].arr) {
            for (size_t i = 0; i < 6; i++) EXPECT_TRUE(std::isfinite(p[i].n()));
            EXPECT_GE(p[5].n(), 0.0);
            EXPECT_LT(p[5].n(), 8.0);
            EXPECT_GE(p[6].i(), -5000);
            EXPECT_LE(p[6].i(), 2000);
            // Integer division makes this true for the values 6 and 7.
            if (p[16].i() / 2 == 3) {
                EXPECT_EQ(p[6].i(), 0); // keepers
            }
            EXPECT_GE(p[7].i(), -500);
            EXPECT_LE(p[7].i(), 250);
            for (size_t t = 8; t <= 12; t++) EXPECT_GE(p[t].i(), 0);
            for (size_t t = 13; t <= 14; t++) {
                EXPECT_GE(p[t].i(), 0);
                EXPECT_LE(p[t].i(), 600);
            }
        }
        EXPECT_LE(f["powerups"].arr.size(), 4u);
        for (const Json& u : f["powerups"].arr) {
            EXPECT_GE(u[0].i(), 500);
            EXPECT_LE(u[0].i(), 1547);
            EXPECT_GE(u[1].i(), 100);
            EXPECT_LE(u[1].i(), 923);
            EXPECT_GE(u[2].i(), 0);
            EXPECT_LE(u[2].i(), 6);
        }
        goals = std::max(goals, f["blue_goals"].i() + f["red_goals"].i());
        messages += (long long)f["messages"].arr.size();
        period_max = std::max(period_max, f["period"].i());
        // Stops at the first bad frame, whose number the scoped trace adds to the message, instead
        // of repeating the failure for the rest of the match.
        if (HasFailure()) break;
    }
    // The run is only worth its time if the match actually happened.
    EXPECT_GT(messages, 0);
    // Goals are only printed, not required; announcements and a second period are what the test
    // insists on.
    EXPECT_GT(period_max, 1);
    std::printf("random match: %lld goals, %lld announcements, up to period %lld\n", goals, messages, period_max);
}

} // namespace
