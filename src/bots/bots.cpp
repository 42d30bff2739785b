// Computer players: a look at the rink once a frame, a decision every reaction time, keys every frame.
#include "bots/bots.h"

#include <cmath>

#include "match/commands.h"
#include "physics/geometry.h"
#include "physics/puck.h"
#include "physics/skater.h"
#include "physics/stick.h"
#include "world/world.h"

Bot g_bots[MaxPlayers];

namespace {

enum Plan : int32_t {
    PlanIdle = 0,
    PlanKeep,     // keeper: between puck and goal, or out to clear it
    PlanChase,    // to the puck, free or carried by an opponent
    PlanShoot,    // carrier: turn to the aim and shoot hard
    PlanPass,     // carrier: turn to the team-mate and shoot soft
    PlanCarry,    // carrier: skate the puck toward the target
    PlanPosition, // without the puck: to a spot of the formation or beside an opponent
    PlanPowerUp,  // to a power-up lying near
};

// How the levels differ: reaction time, aim, reach of a shot and how well the team shares the work.
struct LevelTraits {
    int32_t think_ms;     // between decisions
    int32_t think_jitter; // a random part on top
    double aim_spread;    // radians, the largest aim error
    double shot_range;    // pixels from the blade to the aim point
    int32_t pass_percent; // how often a useful pass is seen
    int32_t swarm_ms;     // a skater chases when it reaches the puck within this much of the best team-mate
    double keeper_slack;  // pixels a keeper stands off the line
    double speed;         // share of the top speed it skates with
};
constexpr LevelTraits Traits[BotLevelCount] = {
    {0, 0, 0, 0, 0, 0, 0, 0},
    {300, 120, 0.16, 700, 25, 500, 30, 0.8},
    {130, 50, 0.06, 700, 75, 120, 25, 1.0},
    {50, 20, 0.02, 460, 100, 0, 0, 1.0},
};

constexpr double Pi = 3.14159265358979;
constexpr double EighthTurn = Pi / 4;
// Deceleration with the key against the motion, friction included, a little under the real one.
constexpr double SkaterBrake = 0.00025;
constexpr double KeeperBrake = 0.0012;
constexpr double SoftShotSpeed = ShotSpeed * SoftShotFactor;
constexpr int32_t SwingLeadMs = SwingStartMs - SwingHitMs; // from the swing's start to its hit

// The goals, as the puck meets them: the middle of each mouth and the line of its front.
constexpr double MouthY = 515;
constexpr double MouthTop = 448, MouthBottom = 582;
constexpr double LeftGoalX = 70, RightGoalX = 1978;
constexpr double LeftFrontX = 106, RightFrontX = 1946;
// A keeper stands just outside his goal box and no farther out than his zone.
constexpr double KeeperLineLeft = 124, KeeperLineRight = 1924;
constexpr double KeeperZone = 330;

// Keys toward each eighth of a turn, heading 0 up and clockwise, as the skater's turn table reads them.
constexpr int32_t DirectionKeys[8] = {
    InputUp,   InputUp | InputRight,  InputRight, InputDown | InputRight,
    InputDown, InputDown | InputLeft, InputLeft,  InputUp | InputLeft,
};

struct Vec {
    double x, y;
};

double length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

double wrap(double a)
{
    while (a > Pi) a -= 2 * Pi;
    while (a < -Pi) a += 2 * Pi;
    return a;
}

double clamp(double v, double lo, double hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The heading that moves along (dx, dy): 0 up, clockwise.
double heading_to(double dx, double dy)
{
    return std::atan2(dx, -dy);
}

// Where the blade sits relative to the skater's centre at a heading.
Vec blade_offset(double heading)
{
    double s = std::sin(heading), c = std::cos(heading);
    return {(28 * s - 12 * c) * 1.28 + 3, -35.84 * c - 15.36 * s + 3};
}

Vec blade_of(const Player& p)
{
    BladePoint b = blade_point(p);
    return {b.x, b.y};
}

uint32_t next_random(Bot& bot)
{
    uint32_t x = bot.random_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bot.random_state = x;
    return x;
}

// Uniform in [-1, 1).
double random_signed(Bot& bot)
{
    return (double)(next_random(bot) >> 8) / (double)(1u << 23) - 1.0;
}

int attack_side(int t)
{
    return t == TeamBlue ? 1 : -1;
}
double goal_x(int t, bool own)
{
    bool right = (t == TeamBlue) != own;
    return right ? RightGoalX : LeftGoalX;
}
// How far along the rink toward the team's attack: 0 at its own end, 2048 at the other.
double forward(int t, double x)
{
    return t == TeamBlue ? x : RinkWidth - x;
}
double from_forward(int t, double u)
{
    return t == TeamBlue ? u : RinkWidth - u;
}

bool up(const Player& p)
{
    return p.health >= 0;
}

// Folds a predicted coordinate back inside the walls, as a bounce would.
double fold(double v, double lo, double hi)
{
    for (int k = 0; k < 4 && (v < lo || v > hi); k++) v = v < lo ? 2 * lo - v : 2 * hi - v;
    return clamp(v, lo, hi);
}

// What every computer player reads off the rink this frame, worked out once.
struct View {
    int count;
    int holder; // the carrier's slot, or -1
    double puck_x, puck_y, puck_vx, puck_vy;
    Vec blade[MaxPlayers];
    // Where and when each skater reaches the puck (a keeper never chases).
    Vec meet[MaxPlayers];
    double meet_ms[MaxPlayers];
    int best[2]; // per team, the skater who reaches the puck first
    double best_ms[2];
    int second[2];
};

Vec puck_after(const View& v, double ms)
{
    if (v.holder >= 0) {
        const Player& h = g_world.players[v.holder];
        double t = ms < 600 ? ms : 600;
        return {clamp(v.puck_x + h.vx * t, PuckMinX, PuckMaxX), clamp(v.puck_y + h.vy * t, PuckMinY, PuckMaxY)};
    }
    // The speed decays by a share per millisecond: the way run is v × (1 − k^t) / (1 − k).
    double run = (1 - std::pow(PuckSpeedKeptPerMs, ms)) / (1 - PuckSpeedKeptPerMs);
    return {fold(v.puck_x + v.puck_vx * run, PuckMinX, PuckMaxX), fold(v.puck_y + v.puck_vy * run, PuckMinY, PuckMaxY)};
}

void view_make(View& v)
{
    v.count = g_world.match.player_count < MaxPlayers ? g_world.match.player_count : MaxPlayers;
    const Puck& puck = g_world.pucks[0];
    v.puck_x = puck.x;
    v.puck_y = puck.y;
    v.puck_vx = puck.vx;
    v.puck_vy = puck.vy;
    v.holder = -1;
    for (int i = 0; i < v.count; i++)
        if (g_world.players[i].puck_control > 0) v.holder = i;
    // The puck's path, once for everyone.
    constexpr int Steps = 40;
    constexpr double StepMs = 50;
    Vec path[Steps];
    for (int k = 0; k < Steps; k++) path[k] = puck_after(v, k * StepMs);
    for (int t = 0; t < 2; t++) {
        v.best[t] = v.second[t] = -1;
        v.best_ms[t] = 1e9;
    }
    for (int i = 0; i < v.count; i++) {
        const Player& p = g_world.players[i];
        v.blade[i] = blade_of(p);
        v.meet[i] = path[Steps - 1];
        v.meet_ms[i] = 1e9;
        if (is_keeper(p) || p.position_code < 0 || i == v.holder) continue;
        for (int k = 0; k < Steps; k++) {
            double d = length(path[k].x - p.x, path[k].y - p.y) - 38;
            // Already moving toward the point counts for a little; a downed skater waits to get up.
            double wait = up(p) ? 0 : (double)-p.health;
            if ((d < 0 ? 0 : d) / SkaterTopSpeed + wait <= k * StepMs || k == Steps - 1) {
                v.meet[i] = path[k];
                v.meet_ms[i] = k * StepMs + (k == Steps - 1 ? d / SkaterTopSpeed : 0);
                break;
            }
        }
        int t = team(p.position_code);
        if (v.meet_ms[i] < v.best_ms[t]) {
            v.second[t] = v.best[t];
            v.best[t] = i;
            v.best_ms[t] = v.meet_ms[i];
        } else if (v.second[t] < 0 || v.meet_ms[i] < v.meet_ms[v.second[t]]) {
            v.second[t] = i;
        }
    }
}

// Skaters bounce off the goal boxes: a way to a target on the far side of one goes round its nearer end.
Vec detour(const Player& p, double tx, double ty)
{
    constexpr double Margin = 40, Round = 150;
    for (const RinkRect& box : {RinkRect{30, 120, 405, 620}, RinkRect{1928, 2018, 405, 620}}) {
        bool beside = p.y > box.y0 - Margin && p.y < box.y1 + Margin;
        bool behind_left = p.x < box.x1 + Margin && tx > box.x1 && box.x0 < RinkWidth / 2;
        bool behind_right = p.x > box.x0 - Margin && tx < box.x0 && box.x0 > RinkWidth / 2;
        bool crossing = (behind_left && p.x < box.x1) || (behind_right && p.x > box.x0);
        if (beside && crossing) return {p.x, p.y < MouthY ? box.y0 - Round : box.y1 + Round};
    }
    return {tx, ty};
}

// Keys that steer a skater toward a point: per axis, toward the velocity that gets there (slowing to a stop when
// `stop`), with a dead band so it does not shiver.
int32_t steer(const Player& p, double tx, double ty, double top, bool stop)
{
    bool keeper = is_keeper(p);
    if (!keeper) {
        Vec way = detour(p, tx, ty);
        if (way.x != tx || way.y != ty) stop = false;
        tx = way.x;
        ty = way.y;
    }
    double dx = tx - p.x, dy = ty - p.y;
    double d = length(dx, dy);
    if (d < 3) return 0;
    double speed = top;
    if (stop) {
        double brake = std::sqrt(2 * (keeper ? KeeperBrake : SkaterBrake) * d);
        if (brake < speed) speed = brake;
    }
    double wx = dx / d * speed, wy = dy / d * speed;
    double dead = keeper ? 0.03 : 0.015;
    int32_t bits = 0;
    if (wx - p.vx > dead) bits |= InputRight;
    if (wx - p.vx < -dead) bits |= InputLeft;
    if (wy - p.vy > dead) bits |= InputDown;
    if (wy - p.vy < -dead) bits |= InputUp;
    return bits;
}

// Keys that turn the heading through `want`: toward the eighth just beyond it, on the side it lies.
int32_t turn_keys(double heading, double want)
{
    double err = wrap(want - heading);
    double at = want / EighthTurn;
    double eighth = err >= 0 ? std::ceil(at + 1e-9) : std::floor(at - 1e-9);
    int k = (int)eighth % 8;
    if (k < 0) k += 8;
    return DirectionKeys[k];
}

// The shortest distance from point q to the segment a–b, and how far along it (0 … 1) that is.
double segment_distance(Vec a, Vec b, Vec q, double* along)
{
    double ex = b.x - a.x, ey = b.y - a.y;
    double l2 = ex * ex + ey * ey;
    double t = l2 > 0 ? ((q.x - a.x) * ex + (q.y - a.y) * ey) / l2 : 0;
    t = clamp(t, 0, 1);
    *along = t;
    return length(a.x + t * ex - q.x, a.y + t * ey - q.y);
}

// Whether a puck sent from a to b at `speed` passes every blade and keeper but the receiver's.
bool lane_open(const View& v, int self, int receiver, Vec a, Vec b, double speed)
{
    double run = length(b.x - a.x, b.y - a.y);
    for (int j = 0; j < v.count; j++) {
        if (j == self || j == receiver) continue;
        const Player& o = g_world.players[j];
        if (o.position_code < 0) continue;
        double along;
        if (is_keeper(o)) {
            double d = segment_distance(a, b, Vec{o.x, o.y}, &along);
            // A keeper moves while the puck travels; one that stands still covers only his reach.
            double ms = along * run / speed;
            double moving = length(o.vx, o.vy) > 0.001 || o.input_bits != 0 ? KeeperTopSpeed * ms * 0.2 : 0;
            if (d < KeeperReach + 4 + moving) return false;
            continue;
        }
        if (!up(o) || o.puck_control < 0) continue;
        double d = segment_distance(a, b, v.blade[j], &along);
        double ms = along * run / speed;
        if (d < BladeCatch + 4 + ms * 0.015) return false;
    }
    return true;
}

int nearest_opponent(const View& v, int t, double x, double y, double* dist)
{
    int best = -1;
    double bd = 1e9;
    for (int j = 0; j < v.count; j++) {
        const Player& o = g_world.players[j];
        if (o.position_code < 0 || team(o.position_code) == t || !up(o)) continue;
        double d = length(o.x - x, o.y - y);
        if (d < bd) {
            bd = d;
            best = j;
        }
    }
    *dist = bd;
    return best;
}

// The formation spot of a role, moved along with the puck; `ours` when the team has the puck.
Vec formation_spot(int code, const View& v, bool ours, bool theirs)
{
    int t = team(code);
    double pu = forward(t, v.puck_x);
    double py = v.puck_y;
    double u, y;
    switch (role(code)) {
    case 0: // centre: just ahead of the puck
        u = pu + (ours ? 220 : -60);
        y = MouthY + (py - MouthY) * 0.4;
        break;
    case 1:
        u = pu + (ours ? 180 : -120);
        y = 260 + (py - MouthY) * 0.2;
        break;
    case 2:
        u = pu + (ours ? 180 : -120);
        y = 770 + (py - MouthY) * 0.2;
        break;
    case 4:
        u = pu - (theirs ? 380 : 300);
        y = 400 + (py - MouthY) * 0.3;
        break;
    case 5:
        u = pu - (theirs ? 380 : 300);
        y = 630 + (py - MouthY) * 0.3;
        break;
    case 6:
        u = pu - 160;
        y = 200;
        break;
    default:
        u = pu - 160;
        y = 824;
        break;
    }
    bool defender = role(code) >= 4;
    u = clamp(u, defender ? 230 : 420, defender ? 1350 : 1780);
    return {from_forward(t, u), clamp(y, 80, 944)};
}

// Where to aim in the opponents' mouth: the side the keeper leaves open, and whether the lane is open.
bool choose_shot(const View& v, int slot, Bot& bot, Vec from, Vec* aim)
{
    const Player& p = g_world.players[slot];
    int t = team(p.position_code);
    double gx = goal_x(t, false);
    double front = t == TeamBlue ? RightFrontX : LeftFrontX;
    // In front of the goal line and not from too sharp an angle.
    double ahead = (gx - from.x) * attack_side(t);
    if (ahead < 60) return false;
    if (std::fabs(from.y - MouthY) > ahead * 1.6 + 40) return false;
    double range = Traits[bot.level].shot_range;
    if (length(gx - from.x, MouthY - from.y) > range) return false;
    const double ys[3] = {MouthTop, MouthY, MouthBottom};
    // The corner farther from the opponents' keeper first.
    double keeper_y = MouthY;
    for (int j = 0; j < v.count; j++) {
        const Player& o = g_world.players[j];
        if (is_keeper(o) && team(o.position_code) != t) keeper_y = o.y;
    }
    int order[3] = {0, 2, 1};
    if (keeper_y < MouthY) order[0] = 2, order[1] = 0;
    for (int k : order) {
        // Aim at the mouth's front so the puck passes the posts, then on through it.
        Vec a{front + (gx - front) * 0.5, ys[k]};
        if (!lane_open(v, slot, -1, from, a, ShotSpeed)) continue;
        *aim = a;
        return true;
    }
    return false;
}

// A team-mate ahead and free, and the lane to where he will be.
bool choose_pass(const View& v, int slot, Vec from, Vec* aim)
{
    const Player& p = g_world.players[slot];
    int t = team(p.position_code);
    double my_u = forward(t, p.x);
    double best_score = -1e9;
    for (int j = 0; j < v.count; j++) {
        if (j == slot) continue;
        const Player& m = g_world.players[j];
        if (m.position_code < 0 || team(m.position_code) != t || is_keeper(m) || !up(m)) continue;
        double d = length(m.x - from.x, m.y - from.y);
        if (d < 140 || d > 650) continue;
        double ms = d / SoftShotSpeed;
        Vec at{m.x + m.vx * ms * 0.6, m.y + m.vy * ms * 0.6};
        Vec target = blade_of(m);
        target.x += at.x - m.x;
        target.y += at.y - m.y;
        double gain = forward(t, at.x) - my_u;
        if (gain < 40) continue;
        double free;
        nearest_opponent(v, t, at.x, at.y, &free);
        if (free < 90) continue;
        if (!lane_open(v, slot, j, from, target, SoftShotSpeed)) continue;
        double score = gain + (free < 250 ? free : 250);
        if (score > best_score) {
            best_score = score;
            *aim = target;
        }
    }
    return best_score > -1e9;
}

void decide_keeper(const View& v, int slot, Bot& bot)
{
    const Player& p = g_world.players[slot];
    int t = team(p.position_code);
    bool left = goal_x(t, true) < RinkWidth / 2;
    double gx = goal_x(t, true);
    double line = left ? KeeperLineLeft : KeeperLineRight;
    double zone = left ? KeeperZone : RinkWidth - KeeperZone;
    bot.plan = PlanKeep;
    double px = v.puck_x, py = v.puck_y;
    double toward = -(v.puck_vx) * (left ? 1 : -1); // the puck's speed toward this goal
    double goal_dist = length(px - gx, py - MouthY);
    double slack = Traits[bot.level].keeper_slack * random_signed(bot);
    // A free puck loose near the goal: out to it from the goal side, so the kick sends it away.
    bool loose = v.holder < 0 && goal_dist < 260 && std::fabs(px - gx) < KeeperZone;
    if (loose) {
        double near_opp;
        nearest_opponent(v, t, px, py, &near_opp);
        double mine = length(px - p.x, py - p.y);
        if (toward < 0.15 && (mine < near_opp + 40 || mine < 70)) {
            double d = goal_dist > 1 ? goal_dist : 1;
            bot.target_x = px - (px - gx) / d * 14;
            bot.target_y = py - (py - MouthY) / d * 14;
            bot.target_x = left ? clamp(bot.target_x, line, zone) : clamp(bot.target_x, zone, line);
            return;
        }
    }
    double ty;
    if (v.holder < 0 && toward > 0.05) {
        // A shot: where it crosses the keeper's line.
        double ms = std::fabs((line - px) / v.puck_vx);
        ty = py + v.puck_vy * ms;
    } else {
        // Between the puck and the middle of the mouth, the nearer the puck the farther out.
        double d = goal_dist > 1 ? goal_dist : 1;
        ty = MouthY + (py - MouthY) * 60 / d;
        if (goal_dist < 400) ty = MouthY + (py - MouthY) * 0.35;
    }
    bot.target_x = line;
    bot.target_y = clamp(ty + slack, MouthTop - 8, MouthBottom + 8);
}

void decide_carrier(const View& v, int slot, Bot& bot)
{
    const Player& p = g_world.players[slot];
    int t = team(p.position_code);
    const LevelTraits& tr = Traits[bot.level];
    Vec from = v.blade[slot];
    Vec aim{0, 0};
    if (choose_shot(v, slot, bot, from, &aim)) {
        bot.plan = PlanShoot;
        bot.aim_x = aim.x;
        bot.aim_y = aim.y;
        return;
    }
    double pressure;
    nearest_opponent(v, t, p.x, p.y, &pressure);
    bool sees = (int32_t)(next_random(bot) % 100) < tr.pass_percent;
    if (sees && pressure < 200 && choose_pass(v, slot, from, &aim)) {
        bot.plan = PlanPass;
        bot.aim_x = aim.x;
        bot.aim_y = aim.y;
        return;
    }
    // Pressed hard: send it deep into the corner away from the opponent rather than lose it standing.
    double blade_pressure = 1e9;
    for (int j = 0; j < v.count; j++) {
        const Player& o = g_world.players[j];
        if (o.position_code < 0 || team(o.position_code) == t || !up(o) || is_keeper(o)) continue;
        double d = length(v.blade[j].x - from.x, v.blade[j].y - from.y);
        if (d < blade_pressure) blade_pressure = d;
    }
    if (sees && blade_pressure < 70) {
        int o = nearest_opponent(v, t, p.x, p.y, &pressure);
        double side = o >= 0 && g_world.players[o].y > p.y ? 120 : 904;
        Vec dump{from_forward(t, forward(t, p.x) + 700 < 1900 ? forward(t, p.x) + 700 : 1900), side};
        double want = heading_to(dump.x - from.x, dump.y - from.y);
        if (std::fabs(wrap(want - p.heading)) < 1.2) {
            bot.plan = PlanShoot;
            bot.aim_x = dump.x;
            bot.aim_y = dump.y;
            return;
        }
    }
    // Toward a shooting spot in front of the goal, stepping around whoever stands in the way.
    bot.plan = PlanCarry;
    double gx = goal_x(t, false);
    double spot_u = forward(t, gx) - 300;
    double tx = from_forward(t, spot_u < forward(t, p.x) + 150 ? forward(t, p.x) + 150 : spot_u);
    double ty = MouthY + (p.y - MouthY) * 0.5;
    if (forward(t, p.x) > spot_u - 50) tx = from_forward(t, forward(t, gx) - 200);
    for (int j = 0; j < v.count; j++) {
        const Player& o = g_world.players[j];
        if (o.position_code < 0 || team(o.position_code) == t || !up(o)) continue;
        double ahead = (o.x - p.x) * attack_side(t);
        double side = o.y - p.y;
        if (ahead > 0 && ahead < 200 && std::fabs(side) < 90) ty = o.y + (side > 0 ? -160 : 160);
    }
    bot.target_x = tx;
    bot.target_y = clamp(ty, 60, 964);
}

void decide_skater(const View& v, int slot, Bot& bot)
{
    const Player& p = g_world.players[slot];
    int t = team(p.position_code);
    const LevelTraits& tr = Traits[bot.level];
    if (v.holder == slot) {
        decide_carrier(v, slot, bot);
        return;
    }
    bool ours = v.holder >= 0 && team(g_world.players[v.holder].position_code) == t;
    bool theirs = v.holder >= 0 && !ours;
    // Chase when first to the puck, when within the level's swarm margin of the first, or as the second man on a
    // carrier in the own half.
    bool chase = false;
    if (!ours && v.meet_ms[slot] < 1e8) {
        chase = v.best[t] == slot || v.meet_ms[slot] <= v.best_ms[t] + tr.swarm_ms;
        bool own_half = forward(t, v.puck_x) < RinkWidth / 2;
        if (theirs && own_half && v.second[t] == slot) chase = true;
    }
    if (chase) {
        bot.plan = PlanChase;
        Vec off = blade_offset(heading_to(v.meet[slot].x - p.x, v.meet[slot].y - p.y));
        bot.target_x = v.meet[slot].x - off.x;
        bot.target_y = v.meet[slot].y - off.y;
        return;
    }
    // A power-up near, and no team-mate nearer to it.
    const PowerUpList& list = g_world.spawner.list;
    for (int k = 0; k < list.count; k++) {
        const PowerUp& item = list.items[k];
        double d = length(item.x - p.x, item.y - p.y);
        if (d > 260) continue;
        bool nearest = true;
        for (int j = 0; j < v.count && nearest; j++) {
            const Player& m = g_world.players[j];
            if (j == slot || m.position_code < 0 || team(m.position_code) != t || is_keeper(m) || j == v.holder)
                continue;
            if (length(item.x - m.x, item.y - m.y) < d) nearest = false;
        }
        if (nearest) {
            bot.plan = PlanPowerUp;
            bot.target_x = item.x;
            bot.target_y = item.y;
            return;
        }
    }
    bot.plan = PlanPosition;
    Vec spot = formation_spot(p.position_code, v, ours, theirs);
    // Defenders stand goal-side of the opponent nearest their spot when the other team has the puck.
    if (theirs && role(p.position_code) >= 4) {
        double d;
        int o = nearest_opponent(v, t, spot.x, spot.y, &d);
        if (o >= 0 && o != v.holder && d < 300) {
            const Player& m = g_world.players[o];
            double gx = goal_x(t, true);
            double e = length(gx - m.x, MouthY - m.y);
            if (e > 1) spot = Vec{m.x + (gx - m.x) / e * 70, m.y + (MouthY - m.y) / e * 70};
        }
    }
    bot.target_x = spot.x;
    bot.target_y = spot.y;
}

// A swing that would meet an opposing carrier, or any opponent but no team-mate, when it hits.
bool swing_now(const View& v, int slot)
{
    const Player& p = g_world.players[slot];
    bool armed =
        (p.baseball_ms > SwingLeadMs || p.axe_ms > SwingLeadMs) && p.baseball_swing_ms == 0 && p.axe_swing_ms == 0;
    if (!armed) return false;
    int t = team(p.position_code);
    double s = std::sin(p.heading), c = std::cos(p.heading);
    double hx = p.x + p.vx * SwingLeadMs + HeadAhead * s + HeadRight * c;
    double hy = p.y + p.vy * SwingLeadMs - HeadAhead * c + HeadRight * s;
    bool target = false;
    for (int j = 0; j < v.count; j++) {
        if (j == slot) continue;
        const Player& o = g_world.players[j];
        double d = length(o.x + o.vx * SwingLeadMs - hx, o.y + o.vy * SwingLeadMs - hy);
        if (d >= HitDistance - 4) continue;
        if (team(o.position_code) == t) return false;
        if (j == v.holder) target = true;
    }
    return target;
}

// The keys of this frame for the plan in force.
int32_t act(const View& v, int slot, Bot& bot)
{
    const Player& p = g_world.players[slot];
    const LevelTraits& tr = Traits[bot.level];
    double top = (is_keeper(p) ? KeeperTopSpeed : SkaterTopSpeed) * tr.speed;
    int32_t bits = 0;
    switch (bot.plan) {
    case PlanKeep:
        bits = steer(p, bot.target_x, bot.target_y, top, true);
        break;
    case PlanChase: {
        double tx = bot.target_x, ty = bot.target_y;
        // Close in, the eye follows the puck itself rather than the guess made at the decision.
        if (length(v.puck_x - p.x, v.puck_y - p.y) < 110) {
            Vec off = blade_offset(p.heading);
            tx = v.puck_x - off.x;
            ty = v.puck_y - off.y;
        }
        bits = steer(p, tx, ty, top, false);
        break;
    }
    case PlanShoot:
    case PlanPass: {
        if (v.holder != slot) break;
        Vec from = v.blade[slot];
        double want = heading_to(bot.aim_x - from.x, bot.aim_y - from.y) + bot.aim_error;
        double err = wrap(want - p.heading);
        bits = turn_keys(p.heading, want);
        // The shot leaves in the next millisecond, after one more step of the turn.
        double next = err - (err > 0 ? TurnRate : -TurnRate);
        if (std::fabs(next) < 0.075) bits |= bot.plan == PlanShoot ? InputShoot : InputSoftShot;
        break;
    }
    case PlanCarry:
        if (v.holder != slot) break;
        bits = steer(p, bot.target_x, bot.target_y, top, false);
        break;
    case PlanPosition:
    case PlanPowerUp:
        bits = steer(p, bot.target_x, bot.target_y, top, bot.plan == PlanPosition);
        break;
    default:
        break;
    }
    if (swing_now(v, slot)) bits |= InputSwing;
    return bits;
}

int32_t bot_frame(const View& v, int slot)
{
    Bot& bot = g_bots[slot];
    const Player& p = g_world.players[slot];
    // Between the goal and the drop the players are placed and keys do nothing; the next decision waits for play.
    if (g_world.match.phase_timer != 0 || p.position_code < 0) {
        bot.think_ms = 0;
        bot.plan = PlanIdle;
        return 0;
    }
    bot.think_ms -= g_world.match.frame_ms;
    // The carrier who lost the puck or the chaser who got it decides again at once.
    bool carrier_plan = bot.plan == PlanShoot || bot.plan == PlanPass || bot.plan == PlanCarry;
    if ((v.holder == slot) != carrier_plan) bot.think_ms = 0;
    if (bot.think_ms <= 0) {
        const LevelTraits& tr = Traits[bot.level];
        bot.think_ms = tr.think_ms + (int32_t)(next_random(bot) % (uint32_t)(tr.think_jitter + 1));
        bot.aim_error = random_signed(bot) * tr.aim_spread;
        if (is_keeper(p))
            decide_keeper(v, slot, bot);
        else
            decide_skater(v, slot, bot);
    }
    return act(v, slot, bot);
}

} // namespace

void bot_seat(int slot, int32_t level, uint32_t match_seed)
{
    if (slot < 0 || slot >= MaxPlayers) return;
    Bot& bot = g_bots[slot];
    bot = Bot{};
    bot.level = level > BotOff && level < BotLevelCount ? level : BotNormal;
    // A mix of seed and slot; xorshift needs a state other than zero.
    uint32_t x = match_seed ^ (0x9E3779B9u * (uint32_t)(slot + 1));
    x ^= x >> 16;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    x *= 0xC2B2AE35u;
    x ^= x >> 16;
    bot.random_state = x != 0 ? x : 0x6D2B79F5u;
}

void bot_unseat(int slot)
{
    if (slot >= 0 && slot < MaxPlayers) g_bots[slot] = Bot{};
}

bool bot_plays(int slot)
{
    return slot >= 0 && slot < MaxPlayers && g_bots[slot].level != BotOff;
}

void bots_reset()
{
    for (Bot& bot : g_bots) bot = Bot{};
}

void bots_step()
{
    int n = g_world.match.player_count < MaxPlayers ? g_world.match.player_count : MaxPlayers;
    bool any = false;
    for (int i = 0; i < n; i++) any |= g_bots[i].level != BotOff;
    if (!any) return;
    View view;
    view_make(view);
    for (int i = 0; i < n; i++)
        if (g_bots[i].level != BotOff) command_bits(i, bot_frame(view, i));
}
