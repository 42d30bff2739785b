// The host's match: frame time, the millisecond tick and the phase sequence.
#include "match/match.h"

#include <climits>

#include "match/commands.h"
#include "match/powerups.h"
#include "match/sound.h"
#include "physics/contact.h"
#include "physics/lanes.h"
#include "physics/puck.h"
#include "physics/skater.h"
#include "physics/skater_lanes.h"
#include "physics/stick.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

const FaceoffSpot FaceoffSpots[16] = {
    {768, 512}, {1280, 512}, {868, 212}, {1180, 212}, {868, 812}, {1180, 812}, {150, 512}, {1898, 512},
    {250, 256}, {1798, 256}, {250, 768}, {1798, 768}, {600, 350}, {1448, 350}, {600, 674}, {1448, 674},
};

namespace {

constexpr int32_t HealthAtFaceoff = 2000;

// The countdown before the drop: phase value reached and the match sound it raises.
struct CountdownSound {
    int32_t phase;
    int32_t sound;
};
constexpr CountdownSound CountdownSounds[3] = {
    {3000, SoundThree},
    {2000, SoundTwo},
    {1000, SoundOne},
};

constexpr const char* WhoDidThisText = "Who did this?";
constexpr const char* ScoresText = "%s scores!!!";
constexpr const char* AssistedText = "%s goes for it and %s scores!";
constexpr const char* MatchOverText = "Match over.";
constexpr const char* PeriodOverText = "Period over.";

bool valid_slot(int slot)
{
    return slot >= 0 && slot < MaxPlayers;
}

void goal_message()
{
    const Puck& puck = g_world.pucks[0];
    int h = puck.last_holder;
    int t = puck.last_toucher;
    g_world.extras.last_scorer = valid_slot(h) ? h : -1;
    char text[MessageTextSize];
    if (!valid_slot(h)) {
        text_copy(text, WhoDidThisText);
    } else if (h == t || !valid_slot(t)) {
        text_format(text, sizeof text, ScoresText, nick_text(g_world.players[h]).text);
    } else {
        text_format(text, sizeof text, AssistedText, nick_text(g_world.players[h]).text, nick_text(g_world.players[t]).text);
    }
    announce(text);
}

void lead_sound()
{
    int32_t b = g_world.match.blue_goals;
    int32_t r = g_world.match.red_goals;
    int32_t& sound = g_world.match.sound_event;
    if (b == r) {
        sound = SoundTeamsTied;
        if (random15() & 1) sound = SoundTiedLead;
    }
    if (b > r) sound = SoundBlueLeads;
    if (b < r) sound = SoundRedLeads;
    int32_t p = g_world.match.local_player & 1;
    if (g_world.match.was_tied == 1 && b + p == r + (1 - p)) sound = SoundTakenLead;
    g_world.match.was_tied = b == r ? 1 : 0;
}

void period_end()
{
    g_world.match.sound_event = SoundBuzzer;
    announce(g_world.match.period >= LastPeriod ? MatchOverText : PeriodOverText);
}

// A new match from its first period: the start and the restart after the last period share it.
void match_restart()
{
    g_world.match.clock_ms = PeriodClockMs;
    g_world.match.phase_timer = MatchStartPhaseMs;
    g_world.match.sound_event = SoundPrepare;
    g_world.match.was_tied = 1;
    g_world.match.blue_goals = 0;
    g_world.match.red_goals = 0;
    g_world.match.period = 1;
    puck_drop(g_world.pucks[0]);
}

// Holds the timer at 8997/8998 until the host's player continues the match.
void hold()
{
    g_world.match.phase_timer = PhaseHold + 1;
    if (!command_continues()) return;
    if (g_world.match.period >= LastPeriod) {
        match_restart();
    } else {
        puck_drop(g_world.pucks[0]);
        g_world.match.phase_timer = PeriodStartPhaseMs;
        g_world.match.clock_ms = PeriodClockMs;
        g_world.match.period = g_world.match.period + 1;
    }
}

void phase_actions()
{
    int32_t phase = g_world.match.phase_timer;
    if (phase == PhaseScoreSound) {
        g_world.match.sound_event = SoundScore;
    } else if (phase == PhaseGoalMessage) {
        goal_message();
        lead_sound();
    } else if (phase == PhaseBuzzer) {
        period_end();
    } else if (phase == PhaseHold) {
        hold();
    } else if (phase == PhasePlace) {
        faceoff_place();
    } else if (phase == PhaseDrop) {
        puck_drop(g_world.pucks[0]);
        g_world.match.sound_event = SoundFight;
        faceoff_place();
    } else {
        for (const CountdownSound& c : CountdownSounds) {
            if (phase == c.phase) g_world.match.sound_event = c.sound;
        }
    }
}

// The clock after a step, in wide arithmetic, so an extreme clock_step from the settings cannot overflow it.
int32_t clock_after_step()
{
    int64_t c = (int64_t)g_world.match.clock_ms - g_world.config.clock_step;
    if (c < INT32_MIN) c = INT32_MIN;
    if (c > INT32_MAX) c = INT32_MAX;
    return (int32_t)c;
}

// Written as "not >= 0" so that a NaN is caught too.
void puck_guard(Puck& puck)
{
    if (!(puck.x >= 0)) puck.x = 0;
    if (!(puck.y >= 0)) puck.y = 0;
}

void live_play()
{
    spawner_step(g_world.spawner);
    puck_step(g_world.pucks[0]);
    bool apart = false;
    skaters_step(g_world.match.player_count, &apart);
    body_contact_step(apart);
    stick_step();
    g_world.match.clock_ms = clock_after_step();
    puck_guard(g_world.pucks[0]);
}

} // namespace

int64_t frame_timer_update(int64_t now, int64_t f)
{
    int64_t ms;
    if (g_world.match.last_count == -1) {
        g_world.match.last_count = now;
        ms = 1;
    } else {
        int64_t d = now - g_world.match.last_count;
        ms = d * 1000 / f;
        g_world.match.last_count = g_world.match.last_count + f * ms / 1000;
    }
    g_world.match.frame_ms = (int32_t)ms;
    if (ms > 0) g_world.match.fps = (int32_t)(1000 / ms);
    if (ms > 100) g_world.match.frame_ms = 100;
    return ms;
}

void match_init()
{
    g_world.match.frame_ms = 0;
    g_world.match.local_player = 0;
    g_world.match.host_max_players = 0;
    match_restart();
    g_world.match.mirror_flags = 0;
    g_world.match.fps = 1;
}

bool mirror_wanted()
{
    int local = g_world.match.local_player;
    // No position (or no valid slot) counts as RED.
    int local_team = local >= 0 && local < MaxPlayers ? team(g_world.players[local].position_code) : TeamRed;
    return ((g_world.match.mirror_flags & FlagBlueRuns) && local_team == TeamRed) ||
           ((g_world.match.mirror_flags & FlagRedRuns) && local_team == TeamBlue);
}

FrameStart match_frame_begin()
{
    FrameStart start{};
    random15(); // every frame advances the shared generator, on host and client alike
    messages_age(g_world.match.frame_ms);
    if (g_world.match.blood_pending == 1) {
        start.blood = true;
        start.blood_x = g_world.match.blood_x;
        start.blood_y = g_world.match.blood_y;
        start.blood_angle = g_world.match.blood_angle;
        g_world.match.blood_pending = 0;
    }
    // Read before this frame's mode step, so the picture turns one frame after the flags change.
    int32_t flip = mirror_wanted() ? 1 : 0;
    start.view_turned = flip != g_world.view.flipped;
    g_world.view.flipped = flip;
    return start;
}

void faceoff_place()
{
    for (int i = 0; i < g_world.match.player_count; i++) {
        Player& p = g_world.players[i];
        int c = p.position_code;
        // Codes outside 0 … 15 have no spot; only −1 occurs in play.
        if (c < 0 || c >= 16) continue;
        p.x = (double)FaceoffSpots[c].x;
        p.y = (double)FaceoffSpots[c].y;
        p.vx = 0.0;
        p.vy = 0.0;
        p.heading = ((c - 1) & 1) * 3.1416 - 1.5708;
        p.stride_phase = 2.0;
        p.puck_control = 0;
        p.input_bits = 0;
        p.health = role(c) == RoleKeeper ? 0 : HealthAtFaceoff;
    }
}

void match_millisecond()
{
    if (g_world.match.phase_timer == 0) live_play();
    if (g_world.match.phase_timer != 0) g_world.match.phase_timer--;
    phase_actions();
    if (g_world.match.clock_ms <= 0 && g_world.match.phase_timer == 0) {
        g_world.match.clock_ms = 0;
        g_world.match.phase_timer = PeriodEndPhaseMs;
    }
    powerup_pickups();
    gravity_countdown();
    network_pull();
}

namespace {

MillisecondObserver ms_observer = nullptr;

#ifdef SKARVEL_TICK_LANES
// One millisecond of live play on the lanes, for the common millisecond in which nothing but motion happens: no
// power-up appears or is taken, no goal, no faceoff or period end, no contact, take, kick, shot or hit, no network,
// and no skater on a path the lanes leave out. Then it is kept (`next` holds the players, the records of puck, clock,
// spawner and gravity are written) and true comes back. Otherwise nothing has changed and the caller plays the
// millisecond on the records. Each test is made where the millisecond would reach that path, on the values it would
// see there.
bool lane_millisecond(const SkaterLanes& now, SkaterLanes& next, const PickupSquares& squares)
{
    if (g_world.match.phase_timer != 0 || (g_world.match.network_flags & (FlagRedRuns | FlagBlueRuns)) != 0) return false;
    if (g_world.spawner.countdown_ms - 1 == 0) return false;
    Puck puck = g_world.pucks[0];
    if (puck_in_scoring_zone(puck)) return false;
    bool held = false;
    for (int i = 0; i < now.count; i++) held |= now.control[i] > 0;
    puck_step(puck, held);
    if (skater_lanes_step(now, next) != 0) return false;
    if (!skater_lanes_apart(next)) return false;
    if (!stick_lanes_quiet(next, puck)) return false;
    const int32_t clock = clock_after_step();
    // The period's end, which follows a clock at 0 or below while the phase timer is 0.
    if (clock <= 0) return false;
    if (!pickups_lanes_none(next, squares)) return false;

    g_world.spawner.countdown_ms = g_world.spawner.countdown_ms - 1;
    g_world.match.clock_ms = clock;
    puck_guard(puck);
    g_world.pucks[0] = puck;
    gravity_countdown();
    return true;
}

// The tick on the lanes: the records are copied in once, kept milliseconds step the copies, and any other
// millisecond is played on the records, which are written from the copies first and read back after.
void lane_tick()
{
    const int n = g_world.match.player_count;
    const uint32_t all = (1u << n) - 1;
    int current = 0;
    bool loaded = false;
    // A kept millisecond takes and places no power-up, so the squares hold until one that is not kept.
    PickupSquares squares;
    for (int ms = 0; ms < g_world.match.frame_ms; ms++) {
        if (!loaded) {
            skater_lanes_load(g_tick_scratch.tick[current], n);
            skater_lanes_share_fixed(g_tick_scratch.tick[current], g_tick_scratch.tick[1 - current]);
            pickup_squares(squares);
            loaded = true;
        }
        if (lane_millisecond(g_tick_scratch.tick[current], g_tick_scratch.tick[1 - current], squares)) {
            current = 1 - current;
            if (ms_observer) {
                skater_lanes_store(g_tick_scratch.tick[current], all);
                ms_observer();
            }
            continue;
        }
        skater_lanes_store(g_tick_scratch.tick[current], all);
        loaded = false;
        match_millisecond();
        if (ms_observer) ms_observer();
    }
    if (loaded) skater_lanes_store(g_tick_scratch.tick[current], all);
}
#endif

} // namespace

void match_observe_milliseconds(MillisecondObserver observer)
{
    ms_observer = observer;
}

void match_tick()
{
#ifdef SKARVEL_TICK_LANES
    if (lanes_on() && g_world.match.player_count >= 2 && g_world.match.player_count <= MaxPlayers) {
        lane_tick();
        team_flags_update();
        return;
    }
#endif
    for (int ms = 0; ms < g_world.match.frame_ms; ms++) {
        match_millisecond();
        if (ms_observer) ms_observer();
    }
    team_flags_update();
}

bool match_paused()
{
    return g_world.extras.pause != PauseOff;
}

void match_paused_frame()
{
    g_world.frame_sound = 0;
}
