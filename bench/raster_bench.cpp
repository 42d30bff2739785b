// Cost of one player sprite, one rotated item sprite and a window-filling polygon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/raster.h"
#include "render/sprites.h"

namespace {

// The benchmarks' main divides the fill's time by the field view copy's with no scaling for area,
// so this size has to stay that of the window the copy covers.
constexpr int WindowWidth = 1018;
constexpr int WindowHeight = 724;
constexpr double AngleStep = 0.37; // turns each iteration so every orientation is sampled

// Backs g_fb, which keeps a bare pointer into it, so it must not be resized once the pictures are
// prepared.
std::vector<uint32_t> g_window((size_t)WindowWidth* WindowHeight);

// Patterned pictures with a round cut-out, about what the real sprites show.
void prepare_images()
{
    g_fb = {g_window.data(), WindowWidth, WindowHeight};
    for (int i = 0; i < ImagePixels; i++) {
        int r = i / 64 - 32, c = i % 64 - 32;
        // A disc of radius 28 about the centre of a 64-wide picture: i = 0 gives r = c = -32, and
        // 2048 is not below 784, so the corner is 0.
        uint32_t opaque = r * r + c * c < 28 * 28 ? 0xFFFFFF : 0;
        for (int f = 0; f < PlayerFrameCount; f++)
            PlayerFrames[f * ImagePixels + i] = f >= 10 && f < 15 ? opaque : (uint32_t)(i * 2654435761u) & 0xFFFFFF;
        // Images go in pairs, colours at k and their cut-out at k + 1, so the count must be even
        // or the last write lands past the array.
        for (int k = 0; k < ItemImageCount; k += 2) {
            ItemImages[k * ImagePixels + i] = (uint32_t)(i * 40503u) & 0xFFFFFF;
            ItemImages[(k + 1) * ImagePixels + i] = opaque;
        }
    }
}

void BM_PlayerSprite(benchmark::State& state)
{
    prepare_images();
    double angle = 0.0;
    for (auto _ : state) {
        draw_player_sprite(WindowWidth / 2, WindowHeight / 2, angle, 1.0, 7, 50);
        angle += AngleStep;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlayerSprite);

void BM_ItemSprite(benchmark::State& state)
{
    prepare_images();
    double angle = 0.0;
    for (auto _ : state) {
        draw_item_sprite(WindowWidth / 2, WindowHeight / 2, angle, 1.0, 2);
        angle += AngleStep;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ItemSprite);

// Main finds this benchmark by its name; under another name the fill's ratio is silently left out.
void BM_FullWindowFill(benchmark::State& state)
{
    prepare_images();
    const float w = WindowWidth, h = WindowHeight;
    const std::vector<uint32_t> opaque(ImagePixels, 0xFFFFFF); // every pixel is written
    for (auto _ : state) {
        g_polygon = {{0, w, w, 0}, {h, h, 0, 0}, {1, 63, 63, 1}, {1, 1, 63, 63}};
        fill_polygon(4, PlayerFrames, opaque.data(), 6);
        benchmark::ClobberMemory();
    }
    // Counts pixels, 737,032 per iteration, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * (int64_t)WindowWidth * WindowHeight);
}
BENCHMARK(BM_FullWindowFill);

} // namespace
