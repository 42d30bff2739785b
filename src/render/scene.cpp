// Frame composition: the frame's preparation (decal, mirror), then the match scene or lobby, and the HUD.
#include "render/scene.h"

#include <algorithm>
#include <cmath>

#include "match/match.h"
#include "match/powerups.h"
#include "render/framebuffer.h"
#include "render/hud.h"
#include "render/lobby.h"
#include "render/raster.h"
#include "render/sprites.h"
#include "world/messages.h"
#include "world/powerup_kinds.h"
#include "world/text.h"
#include "world/world.h"

bool g_draw_picture = true;

namespace {

constexpr double KeeperScale = 1.1;
constexpr double SkaterScale = 1.0;
constexpr double ItemScale = 1.0;
constexpr int PuckDrawOffset = 4; // the puck is drawn centred this far up and left of its position

// A weapon sits 15 pixels ahead of and 12 to the right of the player's centre, resting 1.4 radians
// anticlockwise of the heading; a swing starts 2.5 radians further round and sweeps back over 250 ms.
constexpr double WeaponForward = 15.0;
constexpr double WeaponRight = 12.0;
constexpr double WeaponRestAngle = 1.4;
constexpr double SwingRadiansPerMs = 0.01;

// The break after a period holds the timer at 10000 for its first second.
constexpr int BannerPhaseAbove = 9000;
struct Banner {
    const char* text;
    int dx; // the shadow's x from the window's centre
};
constexpr Banner MatchOverBanner = {"Match over. Press SPACE to restart", -130};
constexpr Banner ContinueBanner = {"Press SPACE to continue", -100};
constexpr int BannerY = 51;
constexpr uint32_t BannerColour = 0xD05020;

int slots_in_use()
{
    return std::clamp(g_world.match.player_count, 0, MaxPlayers);
}

// An invisible player is shown only on its own machine.
bool sprite_visible(int slot)
{
    return g_world.players[slot].invisibility_ms == 0 || slot == g_world.match.local_player;
}

int screen_x(double x)
{
    return rink_int(x) - g_camera_x;
}
int screen_y(double y)
{
    return rink_int(y) - g_camera_y;
}

void draw_players()
{
    for (int i = 0; i < slots_in_use(); i++) {
        if (!sprite_visible(i)) continue;
        const Player& p = g_world.players[i];
        bool keeper = is_keeper(p);
        int frame = player_sprite_frame(team(p.position_code), keeper, p.stride_phase);
        draw_player_sprite(screen_x(p.x), screen_y(p.y), p.heading, keeper ? KeeperScale : SkaterScale, frame,
                           health_bar(p.health));
    }
}

void draw_network_ring(int side)
{
    int segments[MaxRingSegments][2];
    int n = network_ring(side, segments);
    for (int s = 0; s < n; s++) {
        const Player& a = g_world.players[segments[s][0]];
        const Player& b = g_world.players[segments[s][1]];
        draw_line((float)screen_x(a.x), (float)screen_y(a.y), (float)screen_x(b.x), (float)screen_y(b.y));
    }
}

double swing_angle(double heading, int swing_ms)
{
    return heading - WeaponRestAngle + std::max(0.0, (swing_ms - SwingShownFromMs) * SwingRadiansPerMs);
}

void draw_weapons()
{
    for (int i = 0; i < slots_in_use(); i++) {
        if (!sprite_visible(i)) continue;
        const Player& p = g_world.players[i];
        bool armed = false;
        for (const PowerUpKindRow& k : PowerUpKinds) armed |= k.swing_timer && p.*k.player_timer != 0;
        if (!armed) continue;
        double h = p.heading;
        double ox = WeaponForward * std::sin(h) + WeaponRight * std::cos(h);
        double oy = WeaponRight * std::sin(h) - WeaponForward * std::cos(h);
        int cx = rink_int(p.x - g_camera_x + ox);
        int cy = rink_int(p.y - g_camera_y + oy);
        // A kind with a swing is a weapon in the hand, drawn with its picture on the ice.
        for (const PowerUpKindRow& k : PowerUpKinds) {
            if (k.swing_timer && p.*k.player_timer != 0)
                draw_item_sprite(cx, cy, swing_angle(h, p.*k.swing_timer), ItemScale, k.picture);
        }
    }
}

void draw_power_ups()
{
    const PowerUpList& list = g_world.spawner.list;
    int count = std::clamp(list.count, 0, MaxPowerUps);
    for (int i = 0; i < count; i++) {
        const PowerUp* u = &list.items[i];
        if (u->kind >= PowerUpKindCount) continue;
        draw_item_sprite(u->x - g_camera_x, u->y - g_camera_y, 0.0, ItemScale, PowerUpKinds[u->kind].picture);
    }
}

void draw_name_labels()
{
    for (int i = 0; i < slots_in_use(); i++) {
        const Player& p = g_world.players[i];
        if (p.invisibility_ms != 0) continue; // hidden on every machine, its own included
        draw_label(screen_x(p.x), screen_y(p.y), nick_text(p).text, LabelColours[team(p.position_code)]);
    }
}

void draw_match_scene()
{
    const Puck& puck = g_world.pucks[0];
    draw_puck_sprite(screen_x(puck.x) - PuckDrawOffset, screen_y(puck.y) - PuckDrawOffset);
    draw_players();
    // A team's running network nets the other team, whose ring is drawn.
    if (g_world.match.network_flags & FlagRedRuns) draw_network_ring(TeamBlue);
    if (g_world.match.network_flags & FlagBlueRuns) draw_network_ring(TeamRed);
    draw_weapons();
    draw_power_ups();
    draw_name_labels();
    draw_period_text();
    draw_scoreboard();
}

void draw_period_banner()
{
    if (!g_world.mode.is_host || g_world.match.phase_timer <= BannerPhaseAbove) return;
    const Banner& b = g_world.match.period == LastPeriod ? MatchOverBanner : ContinueBanner;
    draw_shadowed_text(g_fb.width / 2 + b.dx, BannerY, b.text, BannerColour, -1);
}

} // namespace

void frame_start_draw(const FrameStart& start)
{
    if (start.blood) stamp_blood_decal((double)start.blood_x, (double)start.blood_y, start.blood_angle);
}

void draw_frame_to_click()
{
    camera_update();
    bool running = match_running();
    if (g_draw_picture) {
        blit_field_view(g_camera_x, g_camera_y);
        if (running) draw_match_scene();
        draw_fps_text();
        draw_period_banner();
        if (!running) draw_lobby_to_click(frame_lobby_click());
    }
}

void draw_frame_from_click()
{
    if (!g_draw_picture) return;
    if (!match_running()) draw_lobby_from_click(frame_lobby_click());
    draw_minimap();
    draw_message_list();
}

int frame_lobby_click()
{
    if (match_running() || !g_input.click_pending) return -1;
    return lobby_click_code(g_input.click_y);
}
