// Coverage from the records: each count is something the records show happened, with no hook in the tick.
#include "coverage.h"

#include <cmath>

#include "match/match.h"
#include "match/powerups.h"
#include "physics/geometry.h"
#include "world/world.h"

const char* const CoverageNames[CoverageCount] = {
    "goals",
    "contacts",
    "box_bounces",
    "board_impacts",
    "frame_bounces",
    "wall_bounces",
    "takes",
    "shots",
    "soft_shots",
    "keeper_kicks",
    "centre_kicks",
    "far_kicks",
    "far_takes",
    "puck_guard",
    "downed_keeps",
    "swings",
    "bat_hits",
    "axe_hits",
    "man_down",
    "pickups",
    "pickup_baseball",
    "pickup_axe",
    "pickup_mirror",
    "pickup_gravity_left",
    "pickup_gravity_right",
    "pickup_network",
    "pickup_invisibility",
    "spawns",
    "period_ends",
    "match_ends",
    "goal_messages",
    "continues",
    "network_ms",
    "gravity_ms",
    "live_ms",
};

namespace {

constexpr int16_t HoldStart = 250;
constexpr int16_t ShotCooldown = -500;
constexpr double KickSpeed = 1.0 / 3;

bool in_band(double x, double y)
{
    for (const BoxBand& band : GoalBoxBands)
        if (rect_contains(band.rect, x, y)) return true;
    return false;
}

bool on_frame(double x, double y)
{
    for (const FrameBar& bar : LeftFrame)
        if (rect_contains(bar.rect, x, y)) return true;
    for (const FrameBar& bar : RightFrame)
        if (rect_contains(bar.rect, x, y)) return true;
    return false;
}

bool beyond_any(const Wall (&walls)[4], double x, double y)
{
    for (const Wall& wall : walls)
        if (beyond(wall, wall.axis == Reflect::X ? x : y)) return true;
    return false;
}

// Whether text is the format with one "%s" filled in by something.
bool fills(const std::string& text, const char* format)
{
    std::string f = format;
    size_t at = f.find("%s");
    if (at == std::string::npos) return text == f;
    std::string head = f.substr(0, at), tail = f.substr(at + 2);
    return text.size() >= head.size() + tail.size() && text.compare(0, head.size(), head) == 0 &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool has(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

void CoverageTracker::remember()
{
    for (int i = 0; i < MaxPlayers; i++) {
        const Player& p = g_world.players[i];
        players_[i] = {p.x, p.y, p.puck_control, p.sound_event, p.baseball_swing_ms, p.axe_swing_ms};
    }
    puck_x_ = g_world.pucks[0].x;
    puck_y_ = g_world.pucks[0].y;
    phase_ = g_world.match.phase_timer;
    goals_ = g_world.match.blue_goals + g_world.match.red_goals;
    countdown_ = g_world.spawner.countdown_ms;
}

void CoverageTracker::millisecond()
{
    uint64_t* c = coverage.counts;
    // The millisecond played live when it found the phase timer at 0; positions then were those seen last.
    const bool live = phase_ == 0;
    const int n = g_world.match.player_count < MaxPlayers ? g_world.match.player_count : MaxPlayers;
    const Puck& puck = g_world.pucks[0];
    if (live) {
        c[CoverLiveMs]++;
        if (on_frame(puck_x_, puck_y_)) c[CoverFrameBounces]++;
        if (beyond_any(PuckWalls, puck_x_, puck_y_)) c[CoverWallBounces]++;
        if (countdown_ == 1) c[CoverSpawns]++;
        if (g_world.match.gravity_left_ms != 0 || g_world.match.gravity_right_ms != 0) c[CoverGravityMs]++;
        // A kick leaves the puck at a third of a pixel per millisecond, which the next millisecond's loss ends.
        const int t = puck.last_toucher;
        if (t >= 0 && t < n && is_keeper(g_world.players[t]) &&
            std::fabs(std::sqrt(puck.vx * puck.vx + puck.vy * puck.vy) - KickSpeed) < 1e-12) {
            const Player& keeper = g_world.players[t];
            c[CoverKeeperKicks]++;
            if (puck.vx == std::sin(keeper.heading) / 3 && puck.vy == -std::cos(keeper.heading) / 3)
                c[CoverCentreKicks]++;
            if (std::fabs(keeper.x) >= 0x1p52) c[CoverFarKicks]++;
        }
        // The walls keep the puck at 5 or more; only the guard against a lost puck writes 0.
        if (puck.x == 0 || puck.y == 0) c[CoverPuckGuard]++;
    }
    if (g_world.match.network_flags != 0) c[CoverNetworkMs]++;
    int goals = g_world.match.blue_goals + g_world.match.red_goals;
    if (goals > goals_) c[CoverGoals] += (uint64_t)(goals - goals_);
    if (phase_ == PhaseHold + 1 &&
        (g_world.match.phase_timer == PeriodStartPhaseMs || g_world.match.phase_timer == MatchStartPhaseMs))
        c[CoverContinues]++;
    for (int i = 0; i < n; i++) {
        const Player& p = g_world.players[i];
        const Seen& s = players_[i];
        if (live) {
            if (in_band(s.x, s.y)) c[CoverBoxBounces]++;
            if (beyond_any(Boards, s.x, s.y)) c[CoverBoardImpacts]++;
        }
        // A contact marks the first of the pair; a mark already there since the frame began hides a second one.
        if (p.sound_event == SoundBodies && s.sound_event != SoundBodies) c[CoverContacts]++;
        // A take starts the hold at 250, which the next live millisecond counts down; a take and a shot at once
        // end at -500. Outside live play and for keepers the value stands still, so only a change counts.
        const bool took = p.puck_control == HoldStart && s.puck_control != HoldStart;
        const bool shot = p.puck_control == ShotCooldown && s.puck_control != ShotCooldown;
        if (took || (shot && s.puck_control <= 0)) {
            c[CoverTakes]++;
            if (std::fabs(p.x) >= 1e6 || std::fabs(p.y) >= 1e6) c[CoverFarTakes]++;
        }
        if (live && p.health < 0 && p.puck_control > 0 && in_goal_area(puck.x, puck.y)) c[CoverDownedKeeps]++;
        if (shot) {
            c[CoverShots]++;
            if (p.input_bits & InputSoftShot) c[CoverSoftShots]++;
        }
        if ((s.baseball_swing_ms == 0 && p.baseball_swing_ms == 599) || (s.axe_swing_ms == 0 && p.axe_swing_ms == 599))
            c[CoverSwings]++;
    }
    remember();
}

void CoverageTracker::frame(const std::vector<std::string>& texts)
{
    uint64_t* c = coverage.counts;
    for (const std::string& text : texts) {
        if (fills(text, "%s got the message...")) c[CoverBatHits]++;
        if (has(text, " has smashed ") && fills(text, "%s with his axe.")) c[CoverAxeHits]++;
        if (fills(text, "Man down!   %s is down!")) c[CoverManDown]++;
        if (text == "Period over.") c[CoverPeriodEnds]++;
        if (text == "Match over.") c[CoverMatchEnds]++;
        if (text == "Who did this?" || fills(text, "%s scores!!!") ||
            (has(text, " goes for it and ") && fills(text, "%s scores!")))
            c[CoverGoalMessages]++;
        for (int k = 0; k < PowerUpKindCount; k++) {
            if (!fills(text, PowerUpKinds[k].announcement)) continue;
            c[CoverPickups]++;
            c[CoverPickupKinds + k]++;
            break;
        }
    }
}
