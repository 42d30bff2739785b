// Replays: seeking any second of a recorded 20-minute period (keyframes built on load), and the file size of a
// whole hour of sixteen, fifteen of them computer players, at 60 frames a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bots/bots.h"
#include "match/commands.h"
#include "render/bitmaps.h"
#include "render/scene.h"
#include "shell/driver.h"
#include "shell/platform.h"
#include "shell/platform_headless.h"
#include "shell/replay_record.h"
#include "shell/replay_viewer.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// The host's player holds the break's continue; the other fifteen are computer players. Plays until `done` says so
// or the frames run out, at 60 frames a second, and returns the file.
template <class Done>
std::string record_match(int64_t max_frames, Done done)
{
    if (chdir(SKARVEL_RUN_DIR) != 0) return "";
    char pattern[] = "/tmp/skarvel-replay-bench-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder) return "";
    headless_reset();
    world_reset();
    bots_reset();
    config_defaults();
    g_world.config.max_players = MaxPlayers;
    g_world.config.sound_on = 0;
    g_world.config.classic = 1;
    g_world.config.clock_step = 1;
    g_world.config.bots = BotNormal;
    load_assets();
    messages_reset();
    window_open(g_world.config.width, g_world.config.height, "Skarvel");
    frame_surface_create(false);
    recorder_enable(true, folder);
    mode_start_host_offline();
    for (int i = 0; i < MaxPlayers; i++) {
        g_world.players[i].position_code = i;
        text_format(g_world.players[i].nick, sizeof g_world.players[i].nick, i ? "Bot%d" : "Host", i);
        if (i) bot_seat(i, BotNormal, 77);
    }
    g_world.extras.bot_flags = 0xFFFE;
    g_world.link.host_in_game = 1;
    g_world.link.lobby_state = LobbyStarted;
    g_draw_picture = false;
    Command hold{};
    hold.cont = 1;
    for (int64_t f = 0; f < max_frames && !done(); f++) {
        command_submit(0, hold);
        headless_advance_us(16667);
        paint_frame();
    }
    recorder_stop();
    g_draw_picture = true;
    return g_recorder.last_path;
}

void BM_ReplaySeekInATwentyMinutePeriod(benchmark::State& state)
{
    static std::string path = record_match(80000, [] { return g_world.match.period > 1; });
    static ReplaySession* session = nullptr;
    if (!session) {
        session = new ReplaySession();
        std::string error;
        auto t0 = std::chrono::steady_clock::now();
        if (path.empty() || !replay_session_open(*session, path.c_str(), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        fprintf(stderr, "replay of %zu frames opened and indexed in %.0f ms\n", session->replay.frames.size(),
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    uint32_t r = 5;
    double worst = 0;
    const int64_t length = session->time_ms.back();
    for (auto _ : state) {
        r = r * 1664525u + 1013904223u;
        int64_t second = (int64_t)(r >> 8) % (length / 1000);
        auto t0 = std::chrono::steady_clock::now();
        replay_session_seek(*session, replay_session_frame_at(*session, second * 1000));
        replay_session_step(*session, true);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        worst = std::max(worst, ms);
    }
    state.counters["worst_ms"] = worst;
    state.counters["frames"] = (double)session->replay.frames.size();
    std::error_code ec;
    state.counters["bytes"] = (double)std::filesystem::file_size(path, ec);
    state.counters["bytes_per_hour"] = state.counters["bytes"] * 3600000.0 / (double)length;
}
BENCHMARK(BM_ReplaySeekInATwentyMinutePeriod)->Unit(benchmark::kMillisecond)->Iterations(200);

// One run: a whole match of three 20-minute periods at clock step 1 (the clock stops for goals, so it takes more
// than an hour of play) and the file it made; it ends when the match starts again after the third period.
void BM_ReplayHourOfSixteenOnDisk(benchmark::State& state)
{
    for (auto _ : state) {
        static bool third = false;
        third = false;
        std::string path = record_match(4 * 60 * 60 * 60, [] {
            third |= g_world.match.period == 3;
            return third && g_world.match.period == 1;
        });
        std::error_code ec;
        uint64_t bytes = path.empty() ? 0 : (uint64_t)std::filesystem::file_size(path, ec);
        state.counters["bytes"] = (double)bytes;
        state.counters["period"] = g_world.match.period;
        state.counters["bytes_per_hour"] = 0;
        ReplayHeader h;
        ReplaySummary s;
        std::string error;
        if (replay_peek(path.c_str(), &h, &s, &error)) {
            state.counters["frames"] = s.frames;
            state.counters["played_minutes"] = s.length_ms / 60000.0;
            state.counters["bytes_per_hour"] = (double)bytes * 3600000.0 / std::max<double>(1, s.length_ms);
        }
    }
}
BENCHMARK(BM_ReplayHourOfSixteenOnDisk)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
