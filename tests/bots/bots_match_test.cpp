// Whole periods of computer players through skarvel-sim: do they score, keep the puck moving, and does skill tell?
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// What one period of live play came to.
struct PeriodResult {
    bool finished = false; // the trace reached the end of the first period
    int blue = 0, red = 0;
    int64_t longest_rest_ms = 0; // the longest run of live play with the puck at rest
    int64_t live_ms = 0;
    std::string error;
};

// One team of computer players, or one that stands still (its keys all zero), in slots from `first`.
struct Side {
    enum class Kind { Bots, Standing } kind;
    const char* level;
    std::vector<int> codes;
};

struct PeriodRun {
    Side blue, red;
    unsigned seed; // of the frame lengths
};

// The run as a scenario: clock step 10, frames of 15 to 17 ms in a seeded pattern, SPACE held throughout, long enough
// for a period with many goals.
std::string scenario_text(const PeriodRun& run)
{
    std::string s;
    int players = (int)(run.blue.codes.size() + run.red.codes.size());
    s += "players " + std::to_string(players) + "\nclock_step 10\n";
    int slot = 0;
    for (const Side* side : {&run.blue, &run.red}) {
        for (int code : side->codes) {
            std::string nick = (side == &run.blue ? "Blue" : "Red") + std::to_string(slot);
            if (side->kind == Side::Kind::Bots)
                s += "bot " + std::to_string(slot) + " " + std::to_string(code) + " " + nick + " " + side->level + "\n";
            else
                s += "seat " + std::to_string(slot) + " " + std::to_string(code) + " " + nick + "\n";
            slot++;
        }
    }
    std::mt19937 lengths(run.seed);
    std::string keys;
    for (int i = 0; i < players; i++) keys += " 0";
    keys += " space\n";
    for (int64_t total = 0; total < 300000;) {
        int ms = 15 + (int)(lengths() % 3);
        total += ms;
        s += "frame " + std::to_string(ms) + keys;
    }
    return s;
}

// The number after "key": in a trace line.
bool field(const std::string& line, const char* key, double* value)
{
    std::string k = std::string("\"") + key + "\":";
    size_t at = line.find(k);
    if (at == std::string::npos) return false;
    const char* p = line.c_str() + at + k.size();
    if (*p == '[') p++;
    char* end = nullptr;
    *value = strtod(p, &end);
    return end != p;
}

// Runs the scenario and reads its trace up to the end of the first period. The puck rests when it moves less than
// 0.01 px/ms between frames: a carried puck moves with its carrier even while its own velocity has died away.
PeriodResult play_period(const PeriodRun& run, int index)
{
    PeriodResult r;
    std::string base = testing::TempDir() + "skarvel-bots-" + std::to_string(getpid()) + "-" + std::to_string(index);
    {
        std::ofstream f(base + ".scn");
        f << scenario_text(run);
    }
    std::string cmd = std::string(SKARVEL_RUN_DIR "/skarvel-sim ") + base + ".scn 2>" + base + ".err";
    FILE* trace = popen(cmd.c_str(), "r");
    if (!trace) {
        r.error = "cannot start skarvel-sim";
        return r;
    }
    std::string line;
    char chunk[65536];
    double last_x = NAN, last_y = NAN;
    bool last_live = false;
    int64_t rest = 0;
    while (fgets(chunk, sizeof chunk, trace)) {
        line += chunk;
        if (line.empty() || line.back() != '\n') continue;
        double period, clock, phase, ms, blue, red, x, y;
        size_t puck = line.find("\"puck\":[");
        if (!field(line, "period", &period) || !field(line, "clock_ms", &clock) ||
            !field(line, "phase_timer", &phase) || !field(line, "frame_ms", &ms) || !field(line, "blue_goals", &blue) ||
            !field(line, "red_goals", &red) || puck == std::string::npos) {
            r.error = "unreadable trace line";
            break;
        }
        char* end = nullptr;
        x = strtod(line.c_str() + puck + 8, &end);
        y = strtod(end + 1, nullptr);
        line.clear();
        if (period > 1 || clock <= 0) {
            r.finished = true;
            break;
        }
        r.blue = (int)blue;
        r.red = (int)red;
        bool live = phase == 0;
        if (live && last_live) {
            r.live_ms += (int64_t)ms;
            bool resting = std::hypot(x - last_x, y - last_y) < 0.01 * ms;
            rest = resting ? rest + (int64_t)ms : 0;
            if (rest > r.longest_rest_ms) r.longest_rest_ms = rest;
        } else {
            rest = 0;
        }
        last_live = live;
        last_x = x;
        last_y = y;
    }
    // Closing early ends the tool on its next write; it has nothing to say that matters then.
    pclose(trace);
    unlink((base + ".scn").c_str());
    unlink((base + ".err").c_str());
    return r;
}

// The runs side by side, a few processes at a time.
std::vector<PeriodResult> play_all(const std::vector<PeriodRun>& runs, int first_index)
{
    std::vector<PeriodResult> results(runs.size());
    std::atomic<size_t> next{0};
    // As many as CTest reserves for the test (bots_ctest.cmake).
    unsigned workers = 4;
    if (workers > runs.size()) workers = (unsigned)runs.size();
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; w++) {
        pool.emplace_back([&] {
            for (size_t k = next++; k < runs.size(); k = next++)
                results[k] = play_period(runs[k], first_index + (int)k);
        });
    }
    for (std::thread& t : pool) t.join();
    return results;
}

const std::vector<int> BlueCodes{0, 2, 4, 6, 8, 10, 12, 14};
const std::vector<int> RedCodes{1, 3, 5, 7, 9, 11, 13, 15};

std::string describe(const PeriodResult& r)
{
    return std::to_string(r.blue) + ":" + std::to_string(r.red) + ", puck at rest up to " +
           std::to_string(r.longest_rest_ms) + " ms of " + std::to_string(r.live_ms) + " live";
}

TEST(BotMatch, FiveSkatersAndAKeeperScoreOnATeamStandingStill)
{
    std::vector<PeriodRun> runs;
    std::vector<int> blue{0, 2, 4, 6, 8, 10}, red{1, 3, 5, 7, 9, 11};
    for (unsigned seed = 1; seed <= 5; seed++)
        runs.push_back(PeriodRun{{Side::Kind::Bots, "normal", blue}, {Side::Kind::Standing, "", red}, seed});
    std::vector<PeriodResult> results = play_all(runs, 0);
    int goals = 0;
    for (const PeriodResult& r : results) {
        ASSERT_TRUE(r.error.empty()) << r.error;
        ASSERT_TRUE(r.finished) << "the period did not end";
        EXPECT_EQ(r.red, 0) << "a team standing still scored";
        goals += r.blue;
        printf("  %s\n", describe(r).c_str());
    }
    EXPECT_GE(goals, 3 * 5) << "fewer than three goals a period on average";
}

TEST(BotMatch, TwoFullTeamsScoreKeepThePuckMovingAndShareTheWins)
{
    std::vector<PeriodRun> runs;
    for (unsigned seed = 11; seed <= 20; seed++)
        runs.push_back(
            PeriodRun{{Side::Kind::Bots, "normal", BlueCodes}, {Side::Kind::Bots, "normal", RedCodes}, seed});
    std::vector<PeriodResult> results = play_all(runs, 100);
    int blue_wins = 0, red_wins = 0;
    for (const PeriodResult& r : results) {
        ASSERT_TRUE(r.error.empty()) << r.error;
        ASSERT_TRUE(r.finished) << "the period did not end";
        printf("  %s\n", describe(r).c_str());
        EXPECT_GE(r.blue + r.red, 1) << "a period without a goal: " << describe(r);
        EXPECT_LE(r.longest_rest_ms, 10000) << "the puck lay still too long: " << describe(r);
        blue_wins += r.blue > r.red;
        red_wins += r.red > r.blue;
    }
    EXPECT_LE(blue_wins, 7);
    EXPECT_LE(red_wins, 7);
}

TEST(BotMatch, HardBeatsEasy)
{
    // Hard plays blue in half the runs and red in the other half, so a side's advantage cannot pass for skill.
    std::vector<PeriodRun> runs;
    for (unsigned seed = 21; seed <= 30; seed++) {
        bool hard_blue = seed % 2 == 0;
        runs.push_back(PeriodRun{{Side::Kind::Bots, hard_blue ? "hard" : "easy", BlueCodes},
                                 {Side::Kind::Bots, hard_blue ? "easy" : "hard", RedCodes},
                                 seed});
    }
    std::vector<PeriodResult> results = play_all(runs, 200);
    int hard_wins = 0;
    for (size_t k = 0; k < results.size(); k++) {
        const PeriodResult& r = results[k];
        ASSERT_TRUE(r.error.empty()) << r.error;
        ASSERT_TRUE(r.finished) << "the period did not end";
        bool hard_blue = (21 + k) % 2 == 0;
        printf("  hard %s: %s\n", hard_blue ? "blue" : "red", describe(r).c_str());
        hard_wins += hard_blue ? r.blue > r.red : r.red > r.blue;
    }
    EXPECT_GE(hard_wins, 8) << "hard won only " << hard_wins << " of 10";
}

} // namespace
