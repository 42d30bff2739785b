// Every scenario replayed through skarvel-sim: its trace and its pictures, compared with the golden hashes.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <iterator>

#include "golden/golden.h"

namespace {

// Replays scenarios through skarvel-sim, one process for each, and reduces what comes out to
// hashes. The test lists the scenario names and starts simulate on a thread for every one; each
// run hashes the program's standard output as the trace and each picture file as a shot. The
// results are merged into one map and handed to golden_check only when all runs have ended. The
// threads share no data and stay apart through the file names built from the scenario's name.
struct SimHashes {
    std::string name; // the scenario's path under tests/scenarios/, without ".scn"
    std::string error;
    std::map<std::string, std::string> hashes;
};

// Looks in one folder only, without descending, so "random/" needs a call of its own. The folder
// stays in front of each name and must end in a slash: "a.scn" in "random/" gives "random/a". A
// folder that cannot be opened gives an empty list.
std::vector<std::string> scenarios_in(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir((std::string(SKARVEL_SOURCE_DIR "/tests/scenarios/") + folder).c_str());
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".scn") == 0)
            names.push_back(folder + n.substr(0, n.size() - 4));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs one scenario with its pictures sent to a folder of its own, so runs side by side keep theirs apart.
SimHashes simulate(const std::string& name, const std::string& dir)
{
    SimHashes out{name, {}, {}};
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '_');
    std::string work = dir + flat;
    std::istringstream src(slurp(SKARVEL_SOURCE_DIR "/tests/scenarios/" + name + ".scn"));
    std::string copy, line;
    std::vector<std::pair<std::string, std::string>> shots; // name in the scenario, where it is written
    while (std::getline(src, line)) {
        // The path takes the shot's number, counted from 0, so a shot name may hold characters
        // that a file name cannot.
        if (line.compare(0, 5, "shot ") == 0) {
            std::string shot = line.substr(5);
            shots.emplace_back(shot, work + "-" + std::to_string(shots.size()) + ".bmp");
            line = "shot " + shots.back().second;
        }
        copy += line + '\n';
    }
    std::string scn = work + ".scn";
    // The unnamed stream closes at the end of this statement, so the whole copy is on disk before
    // the program starts.
    std::ofstream(scn) << copy;
    std::string cmd = std::string(SKARVEL_RUN_DIR "/skarvel-sim ") + scn + " 2>" + work + ".err";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        out.error = "cannot start skarvel-sim";
        return out;
    }
    // Hashing no bytes gives the FNV start value, and each read continues from the last, so the
    // way the pipe splits the output does not change the hash.
    uint64_t h = fnv1a(nullptr, 0);
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) h = fnv1a(buf, n, h);
    // Waits for the process to end; the error text and the pictures are read after that, when they
    // are complete.
    int st = pclose(pipe);
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) out.error = "skarvel-sim failed: " + slurp(work + ".err");
    out.hashes[name + ".trace"] = golden_hex(h);
    for (const auto& [shot, path] : shots) {
        std::string bytes = slurp(path);
        // slurp returns an empty string for a missing file as well as an empty one, so both count
        // as no picture.
        if (bytes.empty()) out.error += " no picture " + shot;
        out.hashes[name + ".shot." + shot] = golden_hex(fnv1a(bytes.data(), bytes.size()));
        unlink(path.c_str());
    }
    unlink(scn.c_str());
    unlink((work + ".err").c_str());
    return out;
}

TEST(SimGolden, TracesAndPicturesOfEveryScenario)
{
    std::vector<std::string> names = scenarios_in("");
    std::vector<std::string> random = scenarios_in("random/");
    ASSERT_EQ(random.size(), 20u) << "the random scenarios come from generate.py --random 1 ... 20";
    names.insert(names.end(), random.begin(), random.end());
    std::string dir = testing::TempDir() + "sim-golden-" + std::to_string(getpid()) + "-";
    // One process per scenario, all at once: the whole set takes as long as its longest.
    std::vector<std::future<SimHashes>> runs;
    for (const std::string& name : names) runs.push_back(std::async(std::launch::async, simulate, name, dir));
    std::map<std::string, std::string> found;
    for (auto& r : runs) {
        SimHashes s = r.get();
        EXPECT_TRUE(s.error.empty()) << s.name << ": " << s.error;
        found.insert(s.hashes.begin(), s.hashes.end());
    }
    golden_check("sim.txt", found);
}

} // namespace
