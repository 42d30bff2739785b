// Random matches for the tick proof. Every choice comes from the seed, so a match is the same in any process.
#include "random_match.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "bots/bots.h"
#include "match/match.h"
#include "match/powerups.h"
#include "physics/contact.h"
#include "physics/geometry.h"
#include "physics/puck.h"
#include "physics/stick.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/world.h"

namespace {

// The values at which the phase timer acts, and the values it is set to; each is also tried one off.
constexpr int32_t PhaseMarks[] = {
    PhaseDrop,
    1000,
    2000,
    3000,
    PhasePlace,
    PeriodStartPhaseMs,
    MatchStartPhaseMs,
    PhaseGoalMessage,
    PhaseScoreSound,
    GoalPhaseMs,
    PhaseHold,
    PhaseHold + 1,
    PhaseBuzzer,
    PeriodEndPhaseMs,
};

constexpr char NickLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

// A name of random length; now and then it fills the field without a terminator, as a wild peer's could.
void random_name(ProofRandom& r, char* field, int size)
{
    int len = r.percent(5) ? size : r.between(0, size - 1);
    for (int k = 0; k < len; k++) field[k] = NickLetters[r.below((int)sizeof NickLetters - 1)];
    for (int k = len; k < size; k++) field[k] = 0;
}

int32_t random_code(ProofRandom& r, int32_t lined_up)
{
    int roll = r.below(100);
    if (roll < 80) return lined_up;
    if (roll < 92) return r.below(16);
    if (roll < 98) return -1;
    constexpr int32_t Wild[] = {16, 17, 31, -2, 1000, INT32_MIN};
    return Wild[r.below((int)std::size(Wild))];
}

double random_speed(ProofRandom& r, bool wild)
{
    if (!wild) return r.percent(30) ? 0.0 : r.uniform(-0.2, 0.2);
    int roll = r.below(100);
    if (roll < 20) return 0.0;
    if (roll < 75) return r.uniform(-0.25, 0.25);
    if (roll < 88) return r.uniform(-1, 1);
    if (roll < 97) return r.uniform(-10, 10);
    return r.sign() * r.uniform(1e3, 1e6);
}

double random_heading(ProofRandom& r, int32_t code, bool wild)
{
    int roll = r.below(wild ? 100 : 65);
    if (roll < 45) return r.uniform(-4, 4);
    if (roll < 65) return r.between(-8, 8) * 0.7854;
    if (roll < 80) return r.uniform(-100, 100);
    // The faceoff heading, ((code - 1) & 1) × 3.1416 − 1.5708, written so that INT32_MIN cannot overflow.
    if (roll < 95) return (1 - (code & 1)) * 3.1416 - 1.5708;
    // Past the turn's guard, or far enough that its wrap loops run some hundred times (not millions).
    return r.percent(50) ? r.sign() * r.uniform(1.001e9, 1e12) : r.sign() * r.uniform(100, 5000);
}

int32_t random_health(ProofRandom& r, bool wild)
{
    int roll = r.below(wild ? 100 : 45);
    if (roll < 40) return 2000;
    if (roll < 55) return r.between(-5000, 2000);
    if (roll < 72) return r.between(-3, 3);
    if (roll < 85) return r.between(-5000, -1);
    if (roll < 97) return r.between(1, 1999);
    constexpr int32_t Wild[] = {INT32_MIN, INT32_MAX, -5001, 2001};
    return Wild[r.below((int)std::size(Wild))];
}

// A power-up timer: mostly off, often running, sometimes about to end.
int32_t random_timer(ProofRandom& r, int off_percent)
{
    int roll = r.below(100);
    if (roll < off_percent) return 0;
    if (roll < off_percent + (100 - off_percent) / 2) return r.between(1, 20000);
    if (roll < 97) return r.between(1, 600);
    return r.between(20001, 100000);
}

// A swing timer: at rest, about to hit, just past the hit, starting, or anywhere in between.
int32_t random_swing(ProofRandom& r, bool wild)
{
    if (!wild) return 0;
    int roll = r.below(100);
    if (roll < 55) return 0;
    if (roll < 75) return SwingHitMs + r.between(-1, 2);
    if (roll < 80) return 600;
    return r.between(1, 600);
}

// Returns the slot he was put exactly on top of, or -1.
int random_place(ProofRandom& r, Player& p, int slot, bool wild)
{
    int c = p.position_code;
    int roll = r.below(100);
    // A calm match: lined up, spread over the ice, or in a crowd.
    if (!wild && roll >= 48 && roll < 77) roll = r.below(48);
    if (roll < 30 && c >= 0 && c < 16) {
        p.x = FaceoffSpots[c].x + r.uniform(-5, 5);
        p.y = FaceoffSpots[c].y + r.uniform(-5, 5);
    } else if (roll < 48) {
        p.x = r.uniform(0, RinkWidth);
        p.y = r.uniform(0, RinkHeight);
    } else if (roll < 58) {
        const RinkRect& band = GoalBoxBands[r.below(8)].rect;
        p.x = r.uniform(band.x0, band.x1);
        p.y = r.uniform(band.y0, band.y1);
    } else if (roll < 66) {
        p.x = r.percent(50) ? r.uniform(0, 140) : r.uniform(RinkWidth - 140, RinkWidth);
        p.y = r.uniform(380, 650);
    } else if (roll < 74) {
        // Beyond a board, or right on it.
        double over = r.percent(10) ? 0.0 : r.uniform(0, 200);
        p.x = r.uniform(0, RinkWidth);
        p.y = r.uniform(0, RinkHeight);
        switch (r.below(4)) {
        case 0:
            p.x = BoardMinX - over;
            break;
        case 1:
            p.x = BoardMaxX + over;
            break;
        case 2:
            p.y = BoardMinY - over;
            break;
        default:
            p.y = BoardMaxY + over;
        }
    } else if (roll < 77) {
        p.x = r.sign() * r.uniform(1e5, 1e8);
        p.y = r.percent(50) ? r.uniform(0, RinkHeight) : r.sign() * r.uniform(1e5, 1e8);
    } else if (slot > 0) {
        // On top of an earlier player, close enough for the bodies to touch; now and then exactly on him.
        const int on = r.below(slot);
        const Player& other = g_world.players[on];
        bool exact = r.percent(10);
        p.x = other.x + (exact ? 0.0 : r.uniform(-40, 40));
        p.y = other.y + (exact ? 0.0 : r.uniform(-40, 40));
        if (exact) return on;
    } else {
        p.x = r.uniform(200, RinkWidth - 200);
        p.y = r.uniform(100, RinkHeight - 100);
    }
    return -1;
}

void random_player(ProofRandom& r, Player& p, int slot, int32_t lined_up, bool wild)
{
    random_name(r, p.name_a, sizeof p.name_a);
    random_name(r, p.name_b, sizeof p.name_b);
    random_name(r, p.nick, sizeof p.nick);
    p.position_code = wild ? random_code(r, lined_up) : lined_up;
    const int on = random_place(r, p, slot, wild);
    p.vx = random_speed(r, wild);
    p.vy = random_speed(r, wild);
    // Moving along with the one below, so the centres still coincide when the bodies are tested.
    if (on >= 0 && r.percent(50)) {
        p.vx = g_world.players[on].vx;
        p.vy = g_world.players[on].vy;
    }
    p.heading = random_heading(r, p.position_code, wild);
    int stride = r.below(100);
    p.stride_phase = stride < 40 ? 2.0 : stride < 85 ? r.uniform(0, 8) : stride < 95 ? 7.999 : r.uniform(8, 20);
    p.input_bits = r.below(128);
    p.health = random_health(r, wild);
    int control = wild ? r.below(100) : 0;
    p.puck_control = (int16_t)(control < 80 ? 0 : control < 88 ? r.between(1, 250) : r.between(-500, -1));
    p.sound_event = SoundNone;
    // Few timers run in a calm match, or the network's pull would draw every team into a knot.
    const int off = wild ? 60 : 93;
    p.baseball_ms = random_timer(r, off);
    p.axe_ms = random_timer(r, off);
    p.mirror_ms = random_timer(r, off + 10 > 98 ? 98 : off + 10);
    p.network_ms = random_timer(r, wild ? 80 : 98);
    p.invisibility_ms = random_timer(r, off + 10 > 98 ? 98 : off + 10);
    p.baseball_swing_ms = random_swing(r, wild);
    p.axe_swing_ms = random_swing(r, wild);
}

// The puck where the rules act: on a blade, in a scoring zone, on a frame bar, under a keeper, past a wall.
void random_puck(ProofRandom& r, Puck& puck, int count, bool wild)
{
    const Player& someone = g_world.players[r.below(count)];
    int roll = r.below(100);
    if (!wild && roll >= 80 && roll < 86) roll = 99;
    if (roll < 25) {
        BladePoint b = blade_point(someone);
        puck.x = b.x + r.uniform(-8, 8);
        puck.y = b.y + r.uniform(-8, 8);
    } else if (roll < 40) {
        const RinkRect& zone = r.percent(50) ? LeftScoringZone : RightScoringZone;
        puck.x = r.uniform(zone.x0, zone.x1);
        puck.y = r.uniform(zone.y0, zone.y1);
    } else if (roll < 52) {
        const FrameBar& bar = (r.percent(50) ? LeftFrame : RightFrame)[r.below(5)];
        puck.x = r.uniform(bar.rect.x0 - 2, bar.rect.x1 + 2);
        puck.y = r.uniform(bar.rect.y0 - 2, bar.rect.y1 + 2);
    } else if (roll < 70) {
        puck.x = r.uniform(0, RinkWidth);
        puck.y = r.uniform(0, RinkHeight);
    } else if (roll < 80) {
        puck.x = someone.x + r.uniform(-29, 29);
        puck.y = someone.y + r.uniform(-29, 29);
        if (r.percent(10)) {
            puck.x = someone.x;
            puck.y = someone.y;
        }
    } else if (roll < 86) {
        puck.x = r.percent(50) ? PuckMinX - r.uniform(0, 50) : PuckMaxX + r.uniform(0, 50);
        puck.y = r.percent(50) ? r.uniform(0, RinkHeight) : r.percent(50) ? PuckMinY - 3 : PuckMaxY + 3;
    } else if (roll < 93) {
        const RinkRect& area = r.percent(50) ? LeftGoalArea : RightGoalArea;
        puck.x = r.uniform(area.x0, area.x1);
        puck.y = r.uniform(area.y0, area.y1);
    } // else where the drop left it
    int fast = r.below(wild ? 100 : 90);
    if (fast < 30) {
        puck.vx = puck.vy = 0.0;
    } else if (fast < 70) {
        puck.vx = r.uniform(-0.3, 0.3);
        puck.vy = r.uniform(-0.3, 0.3);
    } else if (fast < 90) {
        puck.vx = r.uniform(-1, 1);
        puck.vy = r.uniform(-1, 1);
    } else if (fast < 98) {
        puck.vx = r.uniform(-5, 5);
        puck.vy = r.uniform(-5, 5);
    } else {
        puck.vx = r.sign() * r.uniform(1e3, 1e6);
        puck.vy = r.uniform(-1, 1);
    }
    constexpr int32_t Wild[] = {16, 99, -7, INT32_MAX};
    for (int32_t* who : {&puck.last_holder, &puck.last_toucher}) {
        int roll_who = r.below(100);
        *who = roll_who < 50 ? -1 : roll_who < 92 || !wild ? r.below(count) : Wild[r.below((int)std::size(Wild))];
    }
}

// Slides a skater so that his blade lies on the puck, for a take in the first milliseconds.
void blade_onto_puck(ProofRandom& r, Player& p, const Puck& puck)
{
    BladePoint b = blade_point(p);
    p.x += puck.x - b.x + r.uniform(-6, 6);
    p.y += puck.y - b.y + r.uniform(-6, 6);
}

void random_power_ups(ProofRandom& r, PowerUpSpawner& s, int count)
{
    int roll = r.below(100);
    s.countdown_ms = roll < 40   ? r.between(1, 10000)
                     : roll < 70 ? r.between(1, 200)
                     : roll < 90 ? SpawnerFirstMs
                                 : 10000;
    int items = r.percent(35) ? 0 : r.between(1, MaxPowerUps);
    for (int k = 0; k < items; k++) {
        PowerUp* item = &s.list.items[k];
        *item = PowerUp{};
        const Player& p = g_world.players[r.below(count)];
        if (r.percent(60) && p.x > -1e4 && p.x < 1e4 && p.y > -1e4 && p.y < 1e4) {
            item->x = (int32_t)p.x + r.between(-34, 34);
            item->y = (int32_t)p.y + r.between(-34, 34);
        } else {
            power_up_place(*item);
        }
        item->kind = (uint8_t)(r.percent(2) ? r.between(PowerUpKindCount, 255) : r.below(PowerUpKindCount));
    }
    for (int k = items; k < MaxPowerUps; k++) s.list.items[k] = PowerUp{};
    s.list.count = items;
}

void random_match_state(ProofRandom& r, MatchState& m, bool wild)
{
    int p = r.below(100);
    m.period = p < 97 ? r.between(1, LastPeriod) : r.percent(50) ? 0 : LastPeriod + 1;
    int clock = r.below(100);
    m.clock_ms = clock < 40   ? PeriodClockMs
                 : clock < 70 ? r.between(0, PeriodClockMs)
                 : clock < 90 ? r.between(0, 20000)
                              : r.between(-1000, 0);
    int phase = r.below(100);
    if (!wild) {
        // Playing, or just before a drop, a goal's sequence or the end of the period.
        constexpr int32_t Calm[] = {0, 0, 0, 0, 0, 0, PhasePlace, MatchStartPhaseMs, GoalPhaseMs, PhaseBuzzer + 1};
        m.phase_timer = Calm[r.below((int)std::size(Calm))];
    } else if (phase < 35) {
        m.phase_timer = 0;
    } else if (phase < 80) {
        m.phase_timer = PhaseMarks[r.below((int)std::size(PhaseMarks))] + r.between(-1, 1);
    } else if (phase < 90) {
        m.phase_timer = r.between(0, PeriodEndPhaseMs);
    } else {
        m.phase_timer = r.between(1, 5);
    }
    m.blue_goals = r.between(0, 9);
    m.red_goals = r.percent(30) ? m.blue_goals : r.between(0, 9);
    m.was_tied = r.below(2);
    m.local_player = r.below(MaxPlayers);
    m.gravity_left_ms = r.percent(wild ? 60 : 95) ? 0 : r.between(1, 40000);
    m.gravity_right_ms = r.percent(wild ? 60 : 95) ? 0 : r.between(1, 40000);
    m.mirror_flags = r.below(4);
    m.network_flags = r.below(4);
    m.blood_pending = r.below(2);
    m.blood_x = r.between(0, RinkWidth);
    m.blood_y = r.between(0, RinkHeight);
    m.blood_angle = r.uniform(-4, 4);
}

int32_t random_clock_step(ProofRandom& r, bool wild)
{
    int roll = r.below(100);
    // A calm period ends now and then within a match, so the breaks and the restart come round too.
    if (!wild) return roll < 55 ? 10 : roll < 85 ? r.between(50, 600) : r.between(600, 10000);
    if (roll < 50) return 10;
    if (roll < 70) return r.between(0, 1000);
    if (roll < 85) return r.between(1000, MaxClockStep);
    if (roll < 95) return 0;
    // Beyond what the settings accept: the clock saturates instead of wrapping.
    constexpr int32_t Wild[] = {INT32_MIN, INT32_MAX, -MaxClockStep};
    return Wild[r.below((int)std::size(Wild))];
}

void random_extras(ProofRandom& r, LinkExtras& e)
{
    e.phase_timer = r.between(0, 10000);
    e.last_scorer = r.between(-1, 15);
    e.baseball_ms = r.between(0, 20000);
    e.axe_ms = r.between(0, 20000);
    e.mirror_ms = r.between(0, 20000);
    e.network_ms = r.between(0, 20000);
    e.invisibility_ms = r.between(0, 20000);
    e.gravity_left_ms = r.between(0, 20000);
    e.gravity_right_ms = r.between(0, 20000);
    e.mirror_left_ms = r.between(0, 20000);
    e.bot_flags = (uint16_t)r.below(65536);
    e.sequence = (uint32_t)r.next();
}

int32_t random_keys(ProofRandom& r)
{
    // Mostly one or two arrows, some standing still; shots and swings now and then.
    constexpr int32_t Arrows[] = {0,
                                  InputLeft,
                                  InputRight,
                                  InputUp,
                                  InputDown,
                                  InputLeft | InputUp,
                                  InputLeft | InputDown,
                                  InputRight | InputUp,
                                  InputRight | InputDown};
    int32_t keys = r.percent(10) ? r.below(16) : Arrows[r.below((int)std::size(Arrows))];
    if (r.percent(15)) keys |= InputShoot;
    if (r.percent(8)) keys |= InputSoftShot;
    if (r.percent(12)) keys |= InputSwing;
    return keys;
}

// A counted keeper's slot, or -1.
int some_keeper(ProofRandom& r, int count)
{
    int keepers[MaxPlayers], n = 0;
    for (int k = 0; k < count; k++)
        if (is_keeper(g_world.players[k])) keepers[n++] = k;
    return n > 0 ? keepers[r.below(n)] : -1;
}

// A player far beyond the boards, where a pixel is near the resolution of a double, and the puck flying onto his
// blade (a keeper: onto him): only out there do the take's test for far players and the keeper's bounded clearing
// act. He starts still, so the one thing that moves him in the first millisecond is the boards' mirror.
void far_flight(ProofRandom& r, int count)
{
    const int keeper = r.percent(50) ? some_keeper(r, count) : -1;
    Player& p = g_world.players[keeper >= 0 ? keeper : r.below(count)];
    const int exponent = is_keeper(p) ? 52 : r.between(24, 52);
    const double far = r.sign() * std::ldexp(r.uniform(1, 2), exponent);
    p.x = far;
    p.y = r.uniform(300, 700);
    p.vx = p.vy = 0.0;
    p.health = HealthFull;
    p.puck_control = 0;
    g_world.match.phase_timer = 0;
    // The boards as the skater's step applies them, each seeing what the one before left: a far left overshoot
    // is mirrored past the right board and back.
    Player mirrored = p;
    for (const Wall& wall : Boards)
        if (wall.axis == Reflect::X && beyond(wall, mirrored.x)) mirrored.x = 2 * wall.limit - mirrored.x;
    const BladePoint b = blade_point(mirrored);
    const double tx = is_keeper(p) ? mirrored.x : b.x;
    Puck& puck = g_world.pucks[0];
    puck.x = 1000;
    puck.y = is_keeper(p) ? mirrored.y : b.y;
    puck.vx = (tx - puck.x) / PuckSpeedKeptPerMs;
    puck.vy = 0.0;
}

// The puck dead on a keeper's centre, both at rest and nothing to move them, for the kick that has no direction
// away from him. His keys stay off for the match.
void centre_drop(ProofRandom& r, MatchPlan& plan, int count)
{
    const int k = some_keeper(r, count);
    if (k < 0) return;
    Player& keeper = g_world.players[k];
    keeper.vx = keeper.vy = 0.0;
    keeper.x = r.uniform(200, RinkWidth - 200);
    keeper.y = r.uniform(200, RinkHeight - 200);
    Puck& puck = g_world.pucks[0];
    puck.x = keeper.x;
    puck.y = keeper.y;
    puck.vx = puck.vy = 0.0;
    g_world.match.gravity_left_ms = g_world.match.gravity_right_ms = 0;
    g_world.match.network_flags = 0;
    g_world.match.phase_timer = 0;
    plan.keys[k] = 0;
    plan.key_change_percent[k] = 0;
    plan.chases[k] = false;
}

// A skater carrying the puck toward the other team's goal, facing it, and chasing: a shot on goal soon.
void breakaway(ProofRandom& r, MatchPlan& plan, int count)
{
    const int k = r.below(count);
    Player& p = g_world.players[k];
    if (is_keeper(p)) return;
    const bool red = team(p.position_code) == TeamRed; // red scores on the left
    p.x = red ? r.uniform(250, 700) : r.uniform(RinkWidth - 700, RinkWidth - 250);
    p.y = r.uniform(380, 650);
    p.heading = (red ? -1.5708 : 1.5708) + r.uniform(-0.3, 0.3);
    p.vx = (red ? -1 : 1) * r.uniform(0, 0.2);
    p.vy = r.uniform(-0.05, 0.05);
    p.health = HealthFull;
    p.puck_control = (int16_t)r.between(2, 250);
    const BladePoint b = blade_point(p);
    g_world.pucks[0].x = b.x;
    g_world.pucks[0].y = b.y;
    g_world.match.phase_timer = 0;
    plan.chases[k] = true;
}

// A simple chaser's keys: to the puck, blade first; carrying it, to the other team's goal, shooting on the way in.
int32_t chase_keys(ProofRandom& r, const Player& p)
{
    const Puck& puck = g_world.pucks[0];
    double tx, ty;
    if (p.puck_control > 0) {
        // Red scores on the left, blue on the right.
        const RinkRect& goal = team(p.position_code) == TeamRed ? LeftScoringZone : RightScoringZone;
        tx = (goal.x0 + goal.x1) / 2;
        ty = (goal.y0 + goal.y1) / 2;
    } else {
        BladePoint b = blade_point(p);
        tx = p.x + (puck.x - b.x);
        ty = p.y + (puck.y - b.y);
    }
    // A carrier level with the goal's mouth skates straight at it, so that his heading and shot point in.
    const double slack_y = p.puck_control > 0 ? 60 : 4, slack_x = 4;
    int32_t keys = (tx < p.x - slack_x ? InputLeft : 0) | (tx > p.x + slack_x ? InputRight : 0) |
                   (ty < p.y - slack_y ? InputUp : 0) | (ty > p.y + slack_y ? InputDown : 0);
    if (p.puck_control > 0 && std::fabs(tx - p.x) < 900 && r.percent(30))
        keys |= r.percent(70) ? InputShoot : InputSoftShot;
    if (r.percent(4)) keys |= InputSwing;
    return keys;
}

} // namespace

void random_match_setup(uint64_t seed, MatchPlan& plan)
{
    ProofRandom& r = plan.random;
    r.state = seed * 0xd1342543de82ef95ull + 0x2545f4914f6cdd1dull;
    world_reset();
    memset(&g_world.messages, 0, sizeof g_world.messages);
    g_world.rand_state = (uint32_t)r.next();
    // Half the matches are calm, near real play; the others wild, with every odd start the records allow.
    const bool wild = r.percent(50);
    g_world.config.clock_step = random_clock_step(r, wild);
    match_init();

    int count = r.percent(20) ? r.between(1, 4) : r.between(1, MaxPlayers);
    g_world.match.player_count = count;
    // The lobby gives every slot its own place; a shuffled line-up of all sixteen.
    int32_t codes[MaxPlayers];
    for (int k = 0; k < MaxPlayers; k++) codes[k] = k;
    for (int k = MaxPlayers - 1; k > 0; k--) std::swap(codes[k], codes[r.below(k + 1)]);
    // Slots past the count are set too: the tick must leave them alone, and the hash would show it.
    for (int k = 0; k < MaxPlayers; k++) random_player(r, g_world.players[k], k, codes[k], wild);
    if (r.percent(25)) faceoff_place();
    random_match_state(r, g_world.match, wild);
    g_world.match.player_count = count;
    random_puck(r, g_world.pucks[0], count, wild);
    if (r.percent(25)) blade_onto_puck(r, g_world.players[r.below(count)], g_world.pucks[0]);
    if (wild && r.percent(10)) far_flight(r, count);
    random_power_ups(r, g_world.spawner, count);
    random_extras(r, g_world.extras);

    // Computer players in some calm matches: they carry the puck to the goals and shoot, which random keys rarely
    // do. Not in wild ones: a bot turns by unwinding the heading a turn at a time, which takes hours from 1e12.
    bots_reset();
    if (!wild && r.percent(60)) {
        const uint32_t bot_seed = (uint32_t)r.next();
        for (int k = 0; k < count; k++)
            if (r.percent(50)) bot_seat(k, r.between(BotEasy, BotHard), bot_seed);
    }
    for (int k = 0; k < MaxPlayers; k++) {
        plan.keys[k] = random_keys(r);
        plan.key_change_percent[k] = r.between(2, 30);
        plan.chases[k] = r.percent(is_keeper(g_world.players[k]) ? 30 : 75);
    }
    if (r.percent(25)) breakaway(r, plan, count);
    if (wild && r.percent(6)) centre_drop(r, plan, count);
    // Without SPACE a break holds the match for good; some wild matches try that.
    constexpr int SpacePercents[] = {2, 10, 50, 100};
    plan.space_percent = wild && r.percent(10) ? 0 : SpacePercents[r.below((int)std::size(SpacePercents))];
}

int32_t random_frame(MatchPlan& plan)
{
    ProofRandom& r = plan.random;
    for (int k = 0; k < MaxPlayers; k++) {
        if (r.percent(plan.key_change_percent[k])) plan.keys[k] = random_keys(r);
        g_world.players[k].input_bits = plan.chases[k] ? chase_keys(r, g_world.players[k]) : plan.keys[k];
    }
    bots_step();
    // Only 1 counts as held; other values are tried too.
    const int local = g_world.match.local_player >= 0 && g_world.match.local_player < MaxPlayers ? g_world.match.local_player : 0;
    g_world.commands[local].cont = (uint8_t)(r.percent(plan.space_percent) ? (r.percent(3) ? 2 : 1) : 0);
    int roll = r.below(100);
    if (roll < 8) return 0;
    if (roll < 58) return r.between(1, 16);
    if (roll < 80) return r.between(17, 99);
    return 100;
}
