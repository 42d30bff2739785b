// The overlay's facts: the host reads them off its match; a client counts what its snapshots show.
#include "match/facts.h"

#include <algorithm>

#include "match/match.h"
#include "match/powerups.h"
#include "world/world.h"

namespace {

int32_t count_down(int32_t ms, int32_t by)
{
    return std::max(0, ms - std::max(0, by));
}

bool phase_is_goal(int32_t phase)
{
    // A goal sets 8000; the breaks and faceoffs never pass through these values.
    return phase > PhaseGoalShownTo && phase <= GoalPhaseMs;
}

// A timer the snapshot shows only as on or off: started at what a pickup adds, counted down while the clock runs,
// and left running for an unknown time (-1) when the sign outlasts the count (a second pickup extended it).
int32_t counted_timer(int32_t counted, bool on, int32_t full_ms, int32_t elapsed_ms)
{
    if (!on) return 0;
    if (counted == 0) return full_ms;
    if (counted < 0) return -1;
    int32_t left = counted - elapsed_ms;
    return left > 0 ? left : -1;
}

// The local player's timers and both gravities, as the host has them: read off its own match, or off the block
// a host of ours sends its client.
void facts_take_timers(const LinkExtras& e)
{
    OverlayFacts& f = g_world.facts;
    for (const PowerUpKindRow& k : PowerUpKinds) f.*k.facts_timer = e.*k.extras_timer;
    f.gravity_known = 1;
    f.seen_goals = g_world.match.blue_goals + g_world.match.red_goals;
    f.seen_clock_ms = g_world.match.clock_ms;
}

} // namespace

void facts_from_phase(int32_t phase, int32_t scorer, int32_t frame_ms)
{
    OverlayFacts& f = g_world.facts;
    f.go_ms = count_down(f.go_ms, frame_ms);
    if (f.seen_phase > 0 && phase == 0) f.go_ms = GoShowMs;
    f.seen_phase = phase;
    f.countdown_ms = phase >= 1 && phase <= CountdownFromMs ? phase : 0;
    f.goal_ms = phase_is_goal(phase) ? phase - PhaseGoalShownTo : 0;
    if (f.goal_ms > 0) f.scorer = scorer;
    f.on_break = phase >= PhaseHold && phase <= PeriodEndPhaseMs ? 1 : 0;
}

void facts_from_match()
{
    const Puck& puck = g_world.pucks[0];
    // The goal's announcement names the last toucher as the scorer, once somebody held the puck.
    int32_t scorer =
        puck.last_holder >= 0 && puck.last_toucher >= 0 && puck.last_toucher < MaxPlayers ? puck.last_toucher : -1;
    facts_from_phase(g_world.match.phase_timer, scorer, g_world.match.frame_ms);
    LinkExtras own;
    extras_collect(&own, std::clamp(g_world.match.local_player, 0, MaxPlayers - 1));
    facts_take_timers(own);
}

void facts_from_snapshots()
{
    OverlayFacts& f = g_world.facts;
    int32_t ms = g_world.match.frame_ms;
    f.countdown_ms = count_down(f.countdown_ms, ms);
    f.go_ms = count_down(f.go_ms, ms);
    f.goal_ms = count_down(f.goal_ms, ms);
    // The host's countdown words come in the snapshots' sound; each one sets the count anew.
    switch (g_world.frame_sound) {
    case SoundThree:
        f.countdown_ms = CountdownFromMs;
        break;
    case SoundTwo:
        f.countdown_ms = 2000;
        break;
    case SoundOne:
        f.countdown_ms = 1000;
        break;
    case SoundFight:
        f.countdown_ms = 0;
        f.go_ms = GoShowMs;
        break;
    default:
        break;
    }
    int32_t goals = g_world.match.blue_goals + g_world.match.red_goals;
    if (goals > f.seen_goals) {
        f.goal_ms = GoalShowMs;
        f.scorer = -1; // the snapshot does not say who
    }
    f.seen_goals = goals;
    // The host stops the clock at 0 for the break and restarts it when it goes on.
    f.on_break = g_world.match.clock_ms <= 0 ? 1 : 0;
    // The players' timers run only while the clock does.
    bool live = f.seen_clock_ms >= 0 && g_world.match.clock_ms < f.seen_clock_ms;
    f.seen_clock_ms = g_world.match.clock_ms;
    int32_t elapsed = live ? ms : 0;
    int local = std::clamp(g_world.match.local_player, 0, MaxPlayers - 1);
    const Player& p = g_world.players[local];
    // The snapshot shows a player's timer only through its event; the others (a mirror or a network only per
    // team, gravity not at all) are unknown here.
    for (const PowerUpKindRow& k : PowerUpKinds) {
        int32_t& t = f.*k.facts_timer;
        t = k.wire_event != 0 && k.player_timer ? counted_timer(t, p.*k.player_timer != 0, k.add_ms, elapsed) : 0;
    }
    f.gravity_known = 0;
}

// A host of ours tells its client, through the block after each snapshot, what the snapshot leaves out.
static void facts_from_block()
{
    const LinkExtras& e = g_world.extras;
    facts_from_phase(e.phase_timer, e.last_scorer, g_world.match.frame_ms);
    facts_take_timers(e);
}

void facts_update()
{
    if (g_world.mode.is_host) {
        facts_from_match();
    } else if (g_world.extras.sequence != 0) {
        facts_from_block();
    } else {
        facts_from_snapshots();
    }
}
