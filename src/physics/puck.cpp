// Puck motion, bounces and goals.
#include "physics/puck.h"

#include <cmath>

#include "physics/geometry.h"
#include "world/world.h"

namespace {

constexpr double DropX = 1028.0, DropY = 512.0;
constexpr double DropSpread = 0.4;
constexpr double RandomMax = 32767;
constexpr double SpeedLossPerMs = 0.000001;
constexpr double GravityPull = 0.0001;
constexpr double GravityLimit = 0.5;

bool anyone_holds()
{
    for (int i = 0; i < g_world.match.player_count; i++)
        if (g_world.players[i].puck_control > 0) return true;
    return false;
}

// A free puck in a scoring zone is a goal; a carried one is not.
void goal_test(int32_t& goals, bool held)
{
    if (held) return;
    goals++;
    g_world.match.phase_timer = GoalPhaseMs;
}

void frame_bounce(Puck& puck, const FrameBar (&bars)[5])
{
    for (const FrameBar& bar : bars) {
        if (!rect_contains(bar.rect, puck.x, puck.y)) continue;
        if (bar.reflect == Reflect::X) {
            puck.x = puck.x - puck.vx;
            puck.vx = -puck.vx;
        } else {
            puck.y = puck.y - puck.vy;
            puck.vy = -puck.vy;
        }
        puck.sound_event = SoundPuckBounce;
    }
}

} // namespace

void puck_drop(Puck& puck)
{
    int r = random15();
    puck.x = DropX;
    puck.y = DropY;
    puck.vx = 0.0;
    puck.vy = ((double)r / RandomMax - 0.5) * DropSpread;
    puck.last_holder = -1;
    puck.last_toucher = -1;
}

// Every test sees the position and velocity left by the ones before, so one step can reflect several times.
void puck_step(Puck& puck)
{
    puck_step(puck, anyone_holds());
}

bool puck_in_scoring_zone(const Puck& puck)
{
    return rect_contains(LeftScoringZone, puck.x, puck.y) || rect_contains(RightScoringZone, puck.x, puck.y);
}

// Nothing in the step changes who holds the puck, so it is asked once.
void puck_step(Puck& puck, bool held)
{
    if (rect_contains(LeftScoringZone, puck.x, puck.y)) goal_test(g_world.match.red_goals, held);
    frame_bounce(puck, LeftFrame);
    if (rect_contains(RightScoringZone, puck.x, puck.y)) goal_test(g_world.match.blue_goals, held);
    frame_bounce(puck, RightFrame);

    // The walls snap the puck to their limit.
#pragma GCC unroll 4
    for (const Wall& wall : PuckWalls) {
        const bool x = wall.axis == Reflect::X;
        double& at = x ? puck.x : puck.y;
        double& v = x ? puck.vx : puck.vy;
        if (beyond(wall, at)) [[unlikely]] {
            v = -v;
            at = wall.limit;
            puck.sound_event = SoundPuckBounce;
        }
    }

    if (held) puck.sound_event = SoundNone;

    double w = std::sqrt(puck.vx * puck.vx + puck.vy * puck.vy);
    if (w > 0) {
        double a = (w - SpeedLossPerMs) * PuckSpeedKeptPerMs;
        if (a < 0) a = 0;
        puck.vx = puck.vx * (a / w);
        puck.vy = puck.vy * (a / w);
    }

    // Both gravities can run at once and then cancel.
    if (g_world.match.gravity_left_ms != 0 && puck.vx > -GravityLimit) puck.vx = puck.vx - GravityPull;
    if (g_world.match.gravity_right_ms != 0 && puck.vx < GravityLimit) puck.vx = puck.vx + GravityPull;

    puck.x = puck.x + puck.vx;
    puck.y = puck.y + puck.vy;
}
