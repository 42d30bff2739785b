// Golden hashes: what a run produced, reduced to 64 bits and compared with the recorded value.
#pragma once

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/file.h>
#endif
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// 64-bit FNV-1a, continued from `h`.
inline uint64_t fnv1a(const void* data, size_t len, uint64_t h = 0xcbf29ce484222325ull)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < len; i++) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

inline std::string golden_hex(uint64_t h)
{
    char buf[17];
    snprintf(buf, sizeof buf, "%016llx", (unsigned long long)h);
    return buf;
}

// SKARVEL_RECORD_GOLDEN=1 writes what the run gave instead of comparing.
inline bool golden_recording()
{
    const char* v = getenv("SKARVEL_RECORD_GOLDEN");
    return v && strcmp(v, "1") == 0;
}

inline std::string golden_path(const std::string& file)
{
    return std::string(SKARVEL_SOURCE_DIR "/tests/golden/") + file;
}

constexpr const char* GoldenHeader =
    "# Golden hashes (name, 64-bit FNV-1a in hex), one per line: the proof that a change keeps what players\n"
    "# and peers see. A change meant to alter them re-records them in the same commit and says why there:\n"
    "#   SKARVEL_RECORD_GOLDEN=1 ctest --test-dir build -R Golden\n";

inline std::map<std::string, std::string> golden_read(const std::string& file)
{
    std::map<std::string, std::string> out;
    std::ifstream in(golden_path(file));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name, hash;
        if (words >> name >> hash) out[name] = hash;
    }
    return out;
}

// Records `found` into the file, keeping every other name; tests running side by side take turns.
inline void golden_record(const std::string& file, const std::map<std::string, std::string>& found)
{
    std::string path = golden_path(file);
    std::string lock_path = path + ".lock";
    FILE* lock = fopen(lock_path.c_str(), "w");
    ASSERT_NE(lock, nullptr) << lock_path;
#ifndef _WIN32 // recording runs on the build machine; the lock keeps parallel tests from interleaving
    flock(fileno(lock), LOCK_EX);
#endif
    std::map<std::string, std::string> all = golden_read(file);
    for (const auto& [name, hash] : found) all[name] = hash;
    std::ofstream out(path, std::ios::trunc);
    out << GoldenHeader;
    for (const auto& [name, hash] : all) out << name << ' ' << hash << '\n';
    out.close();
#ifndef _WIN32
    flock(fileno(lock), LOCK_UN);
#endif
    fclose(lock);
    unlink(lock_path.c_str());
}

// Compares every name of `found` with the file, or records them.
inline void golden_check(const std::string& file, const std::map<std::string, std::string>& found)
{
    if (golden_recording()) {
        golden_record(file, found);
        return;
    }
    std::map<std::string, std::string> recorded = golden_read(file);
    for (const auto& [name, hash] : found) {
        auto it = recorded.find(name);
        if (it == recorded.end()) {
            ADD_FAILURE() << name << " has no golden hash in tests/golden/" << file
                          << "; record it with SKARVEL_RECORD_GOLDEN=1";
            continue;
        }
        EXPECT_EQ(it->second, hash) << name << " differs from tests/golden/" << file
                                    << "; if the change is meant, re-record with SKARVEL_RECORD_GOLDEN=1 and say why";
    }
}
