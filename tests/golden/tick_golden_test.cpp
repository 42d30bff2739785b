// The match tick's sample of seeded random matches through skarvel-tickproof: each match's hash against the
// recorded one, and every byte of the records but padding shown to reach that hash.
#include <chrono>
#include <future>
#include <sstream>

#include "golden/golden.h"
#include "support/process.h"
#include "world/world.h"

namespace {

constexpr long long SampleFirst = 1;
constexpr long long SampleCount = 200;
constexpr long long SampleMs = 20000;
constexpr const char* TickFile = "tick.txt";

// The tool to its end, or killed after a limit far beyond its few seconds, so a hang fails here instead of stalling
// the run.
process::Result run_tool(const std::string& args)
{
    std::vector<std::string> argv = {SKARVEL_RUN_DIR "/skarvel-tickproof"};
    std::istringstream words(args);
    for (std::string w; words >> w;) argv.push_back(w);
    return process::run(argv, {}, std::chrono::minutes(5));
}

using process::lines_of;

std::string header()
{
    // The first line names the matches, so scripts/tick-proof.sh can check against this file as well.
    return "# skarvel-tickproof first=" + std::to_string(SampleFirst) + " matches=" + std::to_string(SampleCount) +
           " ms-per-match=" + std::to_string(SampleMs) + "\n" +
           "# Seed and hash of every record after every millisecond of each match, from the tick as it was when\n"
           "# recorded. A change meant to alter the tick re-records it in the same commit and says why there:\n"
           "#   SKARVEL_RECORD_GOLDEN=1 ctest --test-dir build -R TickGolden\n";
}

// The summaries' counts, summed over the parts: the last line of the file, to show what the sample reaches.
std::string summed(const std::vector<std::string>& summaries)
{
    std::vector<std::pair<std::string, long long>> sums;
    for (const std::string& s : summaries) {
        std::istringstream words(s.substr(1));
        std::string word;
        for (size_t k = 0; words >> word; k++) {
            size_t eq = word.find('=');
            if (eq == std::string::npos) continue;
            long long v = std::stoll(word.substr(eq + 1));
            if (k >= sums.size()) sums.emplace_back(word.substr(0, eq), 0);
            sums[k].second += v;
        }
    }
    std::string out = "#";
    for (const auto& [name, v] : sums) out += " " + name + "=" + std::to_string(v);
    return out;
}

TEST(TickGolden, SampleMatchesKeepTheirHashes)
{
    // Uneven ranges in four processes, while the file is recorded from whatever split: a match whose hash depended
    // on the matches played before it in the same process would show here.
    const long long cuts[] = {SampleFirst, SampleFirst + 37, SampleFirst + 38, SampleFirst + 131,
                              SampleFirst + SampleCount};
    std::vector<std::future<process::Result>> runs;
    for (int k = 0; k < 4; k++) {
        std::string args = "--first " + std::to_string(cuts[k]) + " --count " + std::to_string(cuts[k + 1] - cuts[k]) +
                           " --ms-per-match " + std::to_string(SampleMs);
        runs.push_back(std::async(std::launch::async, run_tool, args));
    }
    std::vector<std::pair<std::string, std::string>> found; // seed, hash in seed order
    std::vector<std::string> summaries;
    for (auto& r : runs) {
        const process::Result run = r.get();
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        for (const std::string& line : lines_of(run.out)) {
            if (line.rfind("# matches=", 0) == 0) {
                summaries.push_back(line);
                continue;
            }
            std::istringstream words(line);
            std::string seed, hash;
            ASSERT_TRUE(words >> seed >> hash) << line;
            found.emplace_back(seed, hash);
        }
    }
    ASSERT_EQ(found.size(), (size_t)SampleCount);
    ASSERT_EQ(summaries.size(), 4u);

    const std::string path = golden_path(TickFile);
    if (golden_recording()) {
        std::ofstream out(path, std::ios::trunc);
        out << header();
        for (const auto& [seed, hash] : found) out << seed << ' ' << hash << '\n';
        out << summed(summaries) << '\n';
        return;
    }
    std::map<std::string, std::string> recorded = golden_read(TickFile);
    ASSERT_EQ(recorded.size(), (size_t)SampleCount) << "tests/golden/" << TickFile << " holds the wrong matches; "
                                                    << "record it with SKARVEL_RECORD_GOLDEN=1";
    int differing = 0;
    std::string first;
    for (const auto& [seed, hash] : found) {
        auto it = recorded.find(seed);
        if (it != recorded.end() && it->second == hash) continue;
        if (differing++ == 0) first = seed;
    }
    EXPECT_EQ(differing, 0) << differing << " of " << SampleCount << " matches differ from tests/golden/" << TickFile
                            << ", the first at seed " << first << " (skarvel-tickproof --first " << first
                            << " --count 1 --counts plays it alone); if the change is meant, re-record with "
                            << "SKARVEL_RECORD_GOLDEN=1 and say why";
}

// The bytes no field covers, as the compiler lays the records out on our targets: the tool's size checks stop
// the build when a record changes, so this table changes with them.
struct Padding {
    const char* region; // the region's name without its index
    int from, to;       // bytes, both included
    int per_seed;       // regions of that name every match has
};
constexpr Padding RecordPadding[] = {
    {"g_world.players", 142, 143, 16}, // after the 16-bit puck_control
    {"g_world.pucks", 44, 47, 16},     // the tail, to the doubles' alignment
    {"g_world.match", 92, 95, 1},
    {"g_world.extras", 42, 43, 1},            // after the 16-bit bot_flags
    {"g_world.spawner.list.items", 9, 11, 0}, // after the 8-bit kind; as many as lie on the ice
};
constexpr int ItemPadding = 4;

TEST(TickProof, EveryRecordByteButPaddingReachesTheHash)
{
    // Each byte flipped alone, for the hash only, at millisecond 30: the seeds were picked with power-ups lying.
    const process::Result run = run_tool("--check-bytes --first 4 --count 2 --ms-per-match 60");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::map<unsigned long long, std::map<int, int>> padding_seen; // seed, padding row, regions that showed it
    std::map<unsigned long long, long long> unseen_bytes, reported;
    int items = 0;
    for (const std::string& line : lines_of(run.out)) {
        unsigned long long seed;
        long long bytes, unseen;
        int regions, from, to;
        char region[64];
        if (sscanf(line.c_str(), "# seed=%llu regions=%d bytes=%lld unseen=%lld", &seed, &regions, &bytes, &unseen) ==
            4) {
            reported[seed] = unseen;
            EXPECT_GT(bytes, 5000) << line;
            continue;
        }
        ASSERT_EQ(sscanf(line.c_str(), "unseen %llu %63[^+]+%d..%d", &seed, region, &from, &to), 4) << line;
        unseen_bytes[seed] += to - from + 1;
        std::string base = region;
        base = base.substr(0, base.find('['));
        int row = -1;
        for (int k = 0; k < (int)std::size(RecordPadding); k++) {
            const Padding& p = RecordPadding[k];
            if (base == p.region && from == p.from && to == p.to) row = k;
        }
        EXPECT_GE(row, 0) << "bytes " << from << " to " << to << " of " << region
                          << " are no padding, yet a flip of them leaves the hash as it was";
        if (row >= 0) padding_seen[seed][row]++;
        if (row == ItemPadding) items++;
    }
    ASSERT_EQ(reported.size(), 2u) << run.out;
    for (const auto& [seed, bytes] : reported) {
        EXPECT_EQ(unseen_bytes[seed], bytes) << "seed " << seed;
        for (int k = 0; k < (int)std::size(RecordPadding); k++) {
            if (RecordPadding[k].per_seed == 0) continue;
            EXPECT_EQ(padding_seen[seed][k], RecordPadding[k].per_seed)
                << "seed " << seed << ": " << RecordPadding[k].region << " flipped fewer times than there are";
        }
    }
    EXPECT_GT(items, 0) << "no power-up lay on the ice at the flip; pick other seeds";
}

} // namespace
