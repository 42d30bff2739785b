// Frame cost at 1018 x 724: a full match frame against the field view copy it starts with, and the hints drawn
// over it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "match/facts.h"
#include "match/match.h"
#include "net/host.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/overlay.h"
#include "render/raster.h"
#include "render/scene.h"
#include "shell/driver.h"
#include "shell/platform.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Sixteen players on a grid round the view's centre, all holding bat and axe mid-swing, RED netted by a
// BLUE network, four power-ups, eight messages. The tick runs with frame_ms 0, so nothing moves, and the
// host has no socket, so no snapshot is sent: what is measured is the drawing.
bool set_up_match_frame()
{
    static bool ready = false;
    if (ready) return true;
    if (chdir(SKARVEL_RUN_DIR) != 0) return false;
    program_construct();
    g_world.config.sound_on = 0;
    g_world.config.width = Resolutions[2].width;
    g_world.config.height = Resolutions[2].height;
    load_assets();
    if (!window_open(g_world.config.width, g_world.config.height, "Skarvel")) return false;
    g_world.mode.is_host = 1;
    match_init();
    frame_surface_create(false);
    g_world.link.host_in_game = 1;
    g_world.match.player_count = MaxPlayers;
    for (int i = 0; i < MaxPlayers; i++) {
        Player& p = g_world.players[i];
        p.position_code = i;
        p.x = 1024.0 + 200.0 * (i % 4 - 1.5);
        p.y = 512.0 + 150.0 * (i / 4 - 1.5);
        p.heading = 0.4 * i;
        p.stride_phase = i % 8;
        p.health = 2000 - 300 * i;
        p.baseball_ms = 5000;
        p.axe_ms = 5000;
        p.baseball_swing_ms = 480;
        p.axe_swing_ms = 420;
        text_format(p.nick, sizeof p.nick, "Skater%d", i);
    }
    g_world.players[0].network_ms = 5000; // BLUE's network nets RED
    g_world.match.network_flags = 2;
    for (int k = 0; k < MaxPowerUps; k++) {
        g_world.spawner.list.items[k] = PowerUp{700 + 200 * k, 300 + 100 * k, (uint8_t)k};
    }
    g_world.spawner.list.count = MaxPowerUps;
    for (int k = 0; k < MessageSlots; k++) {
        char text[64];
        text_format(text, sizeof text, "Skater%d scores for BLUE, assisted by Skater%d", k, k + 1);
        message_add(text);
    }
    g_world.match.frame_ms = 0;
    g_world.match.fps = 999;
    ready = true;
    return true;
}

void BM_RenderFrame(benchmark::State& state)
{
    if (!set_up_match_frame()) {
        state.SkipWithError("no run folder or window");
        return;
    }
    for (auto _ : state) {
        compose_frame();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMicrosecond);

void BM_FieldViewCopy(benchmark::State& state)
{
    if (!set_up_match_frame()) {
        state.SkipWithError("no run folder or window");
        return;
    }
    camera_update();
    for (auto _ : state) {
        blit_field_view(g_camera_x, g_camera_y);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FieldViewCopy)->Unit(benchmark::kMicrosecond);

// Work against the field view copy in alternating batches of four, each batch timed on its own: on a shared
// machine the load changes from one second to the next, so two benchmarks run one after the other may meet
// different loads. Here both meet the same, and the fastest batch of each (the one least disturbed) gives the
// ratio, as the counter "ratio"; the two times are the counters name_us and copy_us.
template <class Work> void against_copy(benchmark::State& state, const char* name, Work work)
{
    if (!set_up_match_frame()) {
        state.SkipWithError("no run folder or window");
        return;
    }
    using Clock = std::chrono::steady_clock;
    constexpr int Batch = 4;
    camera_update();
    double best = 1e30, copy = 1e30;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < Batch; i++) {
            work();
            benchmark::ClobberMemory();
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < Batch; i++) {
            blit_field_view(g_camera_x, g_camera_y);
            benchmark::ClobberMemory();
        }
        const auto t2 = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / Batch);
        copy = std::min(copy, std::chrono::duration<double, std::micro>(t2 - t1).count() / Batch);
    }
    state.counters[std::string(name) + "_us"] = best;
    state.counters["copy_us"] = copy;
    state.counters["ratio"] = best / copy;
}

void BM_FrameAgainstCopy(benchmark::State& state)
{
    against_copy(state, "frame", [] { compose_frame(); });
}
BENCHMARK(BM_FrameAgainstCopy)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// A fill of the whole window, as BM_FullWindowFill draws it.
void BM_FillAgainstCopy(benchmark::State& state)
{
    const std::vector<uint32_t> opaque(ImagePixels, 0xFFFFFF); // every pixel is written
    against_copy(state, "fill", [&opaque] {
        const float w = (float)g_fb.width, h = (float)g_fb.height;
        g_polygon = {{0, w, w, 0}, {h, h, 0, 0}, {1, 63, 63, 1}, {1, 1, 63, 63}};
        fill_polygon(4, PlayerFrames, opaque.data(), 6);
    });
}
BENCHMARK(BM_FillAgainstCopy)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

// The overlay over that frame at its busiest: a goal banner with the scorer, the local player's bat, axe and
// network, the other team's ring; planned and drawn every frame.
void BM_OverlayDraw(benchmark::State& state)
{
    if (!set_up_match_frame()) {
        state.SkipWithError("no run folder or window");
        return;
    }
    g_world.match.phase_timer = 7000;
    g_world.pucks[0].last_holder = g_world.pucks[0].last_toucher = 0;
    facts_update();
    compose_frame();
    for (auto _ : state) {
        draw_overlay();
        benchmark::ClobberMemory();
    }
    g_world.match.phase_timer = 0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverlayDraw)->Unit(benchmark::kMicrosecond);
