// The hint overlay: chooses this frame's hints from the records and OverlayFacts, places them clear of the
// scoreboard, the clock and the local player, and draws them over the finished frame.
#include "render/overlay.h"

#include <algorithm>
#include <cstring>

#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/hud.h"
#include "render/lobby.h"
#include "render/scene.h"
#include "world/chat.h"
#include "world/config.h"
#include "world/lobby_status.h"
#include "world/powerup_kinds.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// The HUD's places (see hud.cpp and scene.cpp): the scoreboard spans width / 2 - 173 ... + 166, rows 2 ... 33.
constexpr int ScoreboardLeft = -175, ScoreboardWidth = 345, ScoreboardBottom = 36;
constexpr int CornerTextWidth = 84, CornerTextHeight = 17;
constexpr int MinimapRight = 208, MinimapTop = 106;
constexpr int MessagesLeft = 214, MessagesTop = 97 + MessageListLift;
constexpr int BannerLeft = -132, BannerTop = 49, BannerWidth = 266, BannerHeight = 16;
constexpr int BannerPhaseAbove = 9000;
// Sprite, weapon in hand and health bar lie within this reach of the player's point; the label sits above.
constexpr int PlayerReach = 66;

constexpr int PanelPad = 5;
constexpr int SideMargin = 4;
constexpr int TopBelowHud = 40;
constexpr int SecondTop = 72;
constexpr int AboveBottomHud = 112;

constexpr uint32_t CountdownColour = 0xFFE040;
constexpr uint32_t GoColour = 0x40FF40;
constexpr uint32_t GoalColour = 0xFFD040;
constexpr uint32_t PlainColour = 0xFFFFFF;
constexpr uint32_t HostBreakColour = 0xFFB040;
constexpr uint32_t WaitColour = 0xC8C8C8;
constexpr uint32_t ClickColour = 0x40FF40;
constexpr uint32_t StartColour = 0xFFE040;
constexpr uint32_t MissingColour = 0xE0C000;
constexpr uint32_t CarriedColour = 0xC8C8C8;
constexpr uint32_t BackColour = 0xB0B0B0;
// A colour no lobby text uses, strong on the white ice.
constexpr uint32_t OwnRowColour = 0xD000D0;
constexpr uint32_t DimmedLabelColour = 0x686868;

struct Line {
    char text[112];
    HintFont font;
    uint32_t colour;
};
constexpr int MaxLines = 8;
struct Lines {
    int count = 0;
    Line line[MaxLines];
};

void add_line(Lines& lines, HintFont font, uint32_t colour, const char* text)
{
    if (lines.count >= MaxLines) return;
    Line& l = lines.line[lines.count++];
    text_copy(l.text, text);
    l.font = font;
    l.colour = colour;
}

bool big_font_loaded()
{
    for (int x = 1; x < BigFontWidth; x++)
        if (BigFont[x] != 0) return true;
    return false;
}

// The overlay is placed and drawn in the window as shown: while the mirror shows the frame upside down, its rows
// are written in reverse, so the hints stay upright and readable and keep clear of the HUD where it now appears.
int framebuffer_row(int y)
{
    return g_world.view.flipped ? g_fb.height - 1 - y : y;
}

void overlay_put(int x, int y, uint32_t colour)
{
    put_pixel(x, framebuffer_row(y), colour);
}

ScreenBox as_shown(const ScreenBox& b)
{
    if (!g_world.view.flipped) return b;
    return ScreenBox{b.x, g_fb.height - b.y - b.h, b.w, b.h};
}

// The strip a font is drawn from and how many screen pixels each of its pixels takes: the large fonts fall back
// to the small strip, doubled, when the large one was not loaded.
// Row 0 marks each glyph's first column; the glyphs' starts are found in one pass, not once a character.
constexpr int StripGlyphs = 128;
struct Strip {
    const uint32_t* pixels;
    int width, rows, scale;
    int start[StripGlyphs + 1]; // glyph c spans [start[c], start[c + 1]); the search gives up at the last column
};

Strip strip_of(const uint32_t* pixels, int width, int rows, int scale)
{
    Strip f{pixels, width, rows, scale, {}};
    int c = 1;
    for (int x = 1; x < width - 1 && c <= StripGlyphs; x++)
        if (pixels[x] != 0) f.start[c++] = x;
    for (; c <= StripGlyphs; c++) f.start[c] = width - 1;
    return f;
}

Strip find_strip(HintFont font)
{
    if (font == HintFont::Small) return strip_of(TextFont, TextFontWidth, TextFontHeight, 1);
    int scale = font == HintFont::Huge ? 2 : 1;
    if (big_font_loaded()) return strip_of(BigFont, BigFontWidth, BigFontHeight, scale);
    return strip_of(TextFont, TextFontWidth, TextFontHeight, 2 * scale);
}

// The overlay measures and draws its lines many times a frame; each font's strip is found once a frame.
constexpr int HintFontCount = 3;
struct KeptStrips {
    uint64_t epoch[HintFontCount];
    Strip strip[HintFontCount];
};
KeptStrips g_kept_strips;

Strip font_strip(HintFont font)
{
    const int i = (int)font;
    if (i < 0 || i >= HintFontCount) return find_strip(font);
    const uint64_t epoch = picture_epoch();
    if (g_kept_strips.epoch[i] != epoch) {
        g_kept_strips.strip[i] = find_strip(font);
        g_kept_strips.epoch[i] = epoch;
    }
    return g_kept_strips.strip[i];
}

// Bytes above 127 take glyph 0, as in the HUD's text.
void glyph_span(const Strip& f, int code, int* s, int* e)
{
    int c = code > 0 && code < StripGlyphs ? code : 0;
    *s = f.start[c];
    *e = std::max(f.start[c] + 1, f.start[c + 1]);
}

int draw_strip_glyph(const Strip& f, int x, int y, int code, uint32_t colour)
{
    int s, e;
    glyph_span(f, code, &s, &e);
    // Row by row along the strip (its rows lie far apart), each inked texel a scale × scale square; every write
    // is the same colour, so the order is free; each square is cut to the frame.
    for (int r = 1; r < f.rows; r++) {
        const uint32_t* ink = f.pixels + r * f.width + s;
        for (int dy = 0; dy < f.scale; dy++) {
            const int Y = y + f.scale * (r - 1) + dy + 1;
            if (Y < 0 || Y >= g_fb.height) continue;
            uint32_t* row = g_fb.pixels + (size_t)framebuffer_row(Y) * g_fb.width;
            for (int k = 0; k < e - s; k++) {
                if (ink[k] == 0) continue;
                const int a = std::max(0, x + f.scale * k), b = std::min(g_fb.width, x + f.scale * (k + 1));
                for (int X = a; X < b; X++) row[X] = colour;
            }
        }
    }
    return x + f.scale * (e - s);
}


void darken(const ScreenBox& b)
{
    int x0 = std::max(0, b.x), x1 = std::min(g_fb.width, b.x + b.w);
    int y0 = std::max(0, b.y), y1 = std::min(g_fb.height, b.y + b.h);
    for (int y = y0; y < y1; y++) {
        uint32_t* row = g_fb.pixels + (size_t)framebuffer_row(y) * g_fb.width;
        for (int x = x0; x < x1; x++) row[x] = (row[x] >> 1) & 0x7F7F7F;
    }
}

// Two pixels wide, inside the box.
void outline(const ScreenBox& b, uint32_t colour)
{
    for (int t = 0; t < 2; t++) {
        for (int x = b.x; x < b.x + b.w; x++) {
            overlay_put(x, b.y + t, colour);
            overlay_put(x, b.y + b.h - 1 - t, colour);
        }
        for (int y = b.y; y < b.y + b.h; y++) {
            overlay_put(b.x + t, y, colour);
            overlay_put(b.x + b.w - 1 - t, y, colour);
        }
    }
}

Hint* new_hint(OverlayPlan& plan, HintKind kind)
{
    if (plan.count >= MaxHints) return nullptr;
    Hint* h = &plan.hints[plan.count++];
    memset(h, 0, sizeof *h);
    h->kind = kind;
    return h;
}

// A line too wide for the window in the large font is set in the small one.
HintFont fitting_font(const Line& l)
{
    HintFont f = l.font;
    while (f != HintFont::Small && hint_text_width(l.text, f) + 2 * PanelPad > g_fb.width - 2 * SideMargin)
        f = f == HintFont::Huge ? HintFont::Big : HintFont::Small;
    return f;
}

int line_height(HintFont f)
{
    return hint_text_height(f) + (f == HintFont::Small ? 2 : 3);
}

// The block the lines take on their panel.
ScreenBox block_size(const Lines& lines)
{
    int w = 0, h = 0;
    for (int i = 0; i < lines.count; i++) {
        HintFont f = fitting_font(lines.line[i]);
        w = std::max(w, hint_text_width(lines.line[i].text, f) + 2);
        h += line_height(f);
    }
    return ScreenBox{0, 0, w + 2 * PanelPad, h + 2 * PanelPad};
}

bool clear_of(const ScreenBox& b, const ScreenBox* keep, int n)
{
    for (int i = 0; i < n; i++)
        if (boxes_overlap(b, keep[i])) return false;
    return true;
}

// The first candidate clear of everything kept clear; failing that, the first clear of the first `hard` boxes
// (the scoreboard, the clock and the local player); failing that, the first candidate.
ScreenBox choose(const ScreenBox* candidates, int n, const ScreenBox* keep, int kept, int hard)
{
    for (int i = 0; i < n; i++)
        if (clear_of(candidates[i], keep, kept)) return candidates[i];
    for (int i = 0; i < n; i++)
        if (clear_of(candidates[i], keep, hard)) return candidates[i];
    return candidates[0];
}

// Each line centred in the box, one under the other, on one panel.
void place_lines(OverlayPlan& plan, const Lines& lines, const ScreenBox& box, bool centred)
{
    int y = box.y + PanelPad;
    for (int i = 0; i < lines.count; i++) {
        const Line& l = lines.line[i];
        Hint* h = new_hint(plan, HintKind::Text);
        if (!h) return;
        h->font = fitting_font(l);
        h->colour = l.colour;
        h->panel = i == 0;
        h->box = i == 0 ? box : ScreenBox{box.x, y, box.w, line_height(h->font)};
        int w = hint_text_width(l.text, h->font);
        h->text_x = centred ? box.x + (box.w - w) / 2 : box.x + PanelPad;
        h->text_y = y;
        text_copy(h->text, l.text);
        y += line_height(h->font);
    }
}

int local_slot()
{
    return std::clamp(g_world.match.local_player, 0, MaxPlayers - 1);
}

int local_team()
{
    int code = g_world.players[local_slot()].position_code;
    return code < 0 ? TeamRed : team(code); // no position counts as RED, as for the mirror
}

void seconds_line(Lines& lines, const PowerUpKindRow& k, int32_t ms)
{
    if (ms == 0) return;
    char text[48];
    if (ms < 0) {
        text_copy(text, k.label);
    } else {
        text_format(text, sizeof text, "%s %d s", k.label, (int)((ms + 999) / 1000));
    }
    add_line(lines, HintFont::Small, k.colour, text);
}

// The local player's running power-ups, and the team-wide signs every machine can read off the flags.
Lines power_up_lines()
{
    const OverlayFacts& f = g_world.facts;
    Lines lines;
    // The player's own timers first, then the team-wide signs, then the match's timers (known only from the host).
    for (const PowerUpKindRow& k : PowerUpKinds)
        if (k.player_timer && !k.team_flags) seconds_line(lines, k, f.*k.facts_timer);
    int own_flag = local_team() == TeamRed ? FlagRedRuns : FlagBlueRuns;
    int other_flag = own_flag == FlagRedRuns ? FlagBlueRuns : FlagRedRuns;
    for (const PowerUpKindRow& k : PowerUpKinds) {
        if (!k.team_flags) continue;
        const int32_t flags = g_world.match.*k.team_flags;
        if (f.*k.facts_timer != 0) {
            seconds_line(lines, k, f.*k.facts_timer);
        } else if (flags & own_flag) {
            add_line(lines, HintFont::Small, k.colour, k.own_team_text);
        }
        if (flags & other_flag) add_line(lines, HintFont::Small, k.colour, k.other_team_text);
    }
    if (f.gravity_known) {
        for (const PowerUpKindRow& k : PowerUpKinds)
            if (!k.player_timer) seconds_line(lines, k, f.*k.facts_timer);
    }
    // The core carries running timers over a restart; at the new match's countdown they would read as
    // leftovers, so the panel says where they come from.
    if (lines.count > 0 && f.countdown_ms > 0 && g_world.match.period == 1)
        add_line(lines, HintFont::Small, CarriedColour, "(runs on from the last match)");
    return lines;
}

// Countdown, goal banner and break prompt: the big news of the match, in the upper part when it is free.
Lines match_news()
{
    const OverlayFacts& f = g_world.facts;
    Lines lines;
    char text[112];
    if (f.on_break) {
        if (!g_world.mode.is_host) {
            add_line(lines, HintFont::Big, WaitColour, "Waiting for the host...");
        } else if (g_world.match.period >= LastPeriod) {
            add_line(lines, HintFont::Big, HostBreakColour, "Match over - press SPACE for a new match");
        } else {
            text_format(text, sizeof text, "Press SPACE to start period %d", (int)g_world.match.period + 1);
            add_line(lines, HintFont::Big, HostBreakColour, text);
        }
    }
    if (f.goal_ms > 0) {
        add_line(lines, HintFont::Big, GoalColour, "GOAL!");
        if (f.scorer >= 0 && f.scorer < MaxPlayers) {
            text_format(text, sizeof text, "%s scores", nick_text(g_world.players[f.scorer]).text);
            add_line(lines, HintFont::Small, PlainColour, text);
        }
        text_format(text, sizeof text, "BLUE %d - %d RED", (int)g_world.match.blue_goals, (int)g_world.match.red_goals);
        add_line(lines, HintFont::Small, PlainColour, text);
    }
    if (f.countdown_ms > 0) {
        text_format(text, sizeof text, "%d", (int)((f.countdown_ms + 999) / 1000));
        add_line(lines, HintFont::Huge, CountdownColour, text);
    } else if (f.go_ms > 0) {
        add_line(lines, HintFont::Huge, GoColour, "GO!");
    }
    return lines;
}

void plan_dimmed_labels(OverlayPlan& plan)
{
    int n = std::clamp(g_world.match.player_count, 0, MaxPlayers);
    for (int i = 0; i < n; i++) {
        const Player& p = g_world.players[i];
        if (p.invisibility_ms != 0) continue; // no label to dim
        NickText nick = nick_text(p);
        if (strcmp(nick.text, InactivePlayerName) != 0) continue;
        Hint* h = new_hint(plan, HintKind::Label);
        if (!h) return;
        h->colour = DimmedLabelColour;
        h->box = ScreenBox{rink_int(p.x) - g_camera_x, rink_int(p.y) - g_camera_y, 0, 0};
        text_copy(h->text, nick.text);
    }
}

void plan_match(OverlayPlan& plan)
{
    plan_dimmed_labels(plan);
    ScreenBox keep[MaxKeepClear + 1];
    int kept = overlay_keep_clear(keep);
    constexpr int Hard = 2; // the scoreboard with its clock, and the local player
    int W = g_fb.width, H = g_fb.height;

    Lines side = power_up_lines();
    if (side.count > 0) {
        ScreenBox s = block_size(side);
        ScreenBox c[4] = {
            {W - SideMargin - s.w, CornerTextHeight + 2, s.w, s.h},
            {SideMargin, CornerTextHeight + 2, s.w, s.h},
            {W - SideMargin - s.w, H - AboveBottomHud - s.h, s.w, s.h},
            {SideMargin, H - AboveBottomHud - s.h, s.w, s.h},
        };
        ScreenBox at = choose(c, 4, keep, kept, Hard);
        place_lines(plan, side, at, false);
        keep[kept++] = at;
    }

    Lines news = match_news();
    if (news.count > 0) {
        ScreenBox s = block_size(news);
        int x = W / 2 - s.w / 2;
        ScreenBox c[3] = {
            {x, TopBelowHud, s.w, s.h},
            {x, SecondTop, s.w, s.h},
            {x, H - AboveBottomHud - s.h, s.w, s.h},
        };
        place_lines(plan, news, choose(c, 3, keep, kept, Hard), true);
    }
}

bool everyone_placed(int count)
{
    for (int i = 0; i < count; i++)
        if (g_world.players[i].position_code < 0) return false;
    return true;
}

// The host's list of who still lacks a position, and how many have yet to join.
void missing_lines(Lines& lines)
{
    char text[112];
    int joined = std::clamp(g_world.link.joined_count, 0, MaxPlayers);
    char names[96] = "";
    int missing = 0;
    for (int i = 0; i < joined; i++) {
        if (g_world.players[i].position_code >= 0) continue;
        char with[96];
        text_format(with, sizeof with, "%s%s%s", names, missing ? ", " : "", nick_text(g_world.players[i]).text);
        text_copy(names, with);
        missing++;
    }
    if (missing > 0) {
        text_format(text, sizeof text, "Still without a position: %s", names);
        add_line(lines, HintFont::Small, MissingColour, text);
    }
    // With computer players on, they take the free places and S starts without waiting.
    int to_join = g_world.config.max_players - joined;
    // Without them S waits for everybody, so the host is told where the switch is.
    if (to_join > 0 && g_world.config.bots == BotOff) {
        text_format(text, sizeof text, "Waiting for %d more player%s to join - or press B for computer players",
                    to_join, to_join == 1 ? "" : "s");
        add_line(lines, HintFont::Small, MissingColour, text);
    }
}

void plan_lobby(OverlayPlan& plan)
{
    int W = g_fb.width / 2, H = g_fb.height / 2;
    bool connected = g_world.mode.is_host || g_world.match.host_max_players >= 1;
    // A client learns its slot with the first lobby list; slot 0 is always the host's.
    bool slot_known = g_world.mode.is_host || (connected && g_world.match.local_player != 0);
    int own = slot_known ? g_world.players[local_slot()].position_code : -1;
    if (own >= 0 && own < 2 * LobbyRoles) {
        char row[LobbyRowTextSize];
        lobby_row_text(own, row, sizeof row);
        int y = H + lobby_row_offset(own & 1, own / 2);
        int x = std::max(0, W + LobbyRowDx - 5);
        int right = W + LobbyRowDx + hint_text_width(row, HintFont::Small) + 4;
        Hint* h = new_hint(plan, HintKind::Frame);
        if (h) {
            h->colour = OwnRowColour;
            h->box = ScreenBox{x, y - 2, right - x, 18};
        }
        // "< you" after the row, where the window has room for it.
        Hint* you = new_hint(plan, HintKind::Text);
        if (you) {
            you->colour = OwnRowColour;
            text_copy(you->text, "< you");
            you->text_x = right + 4;
            you->text_y = y;
            you->box = ScreenBox{right + 3, y, hint_text_width(you->text, HintFont::Small) + 3, 14};
        }
    }

    Lines lines;
    // A host that cannot start (its status line says why) has nothing to ask for but the way back.
    const bool stopped = g_world.mode.is_host && lobby_status_stops_host();
    if (g_world.mode.is_host && g_world.link.lobby_state == LobbyReady)
        add_line(lines, HintFont::Big, StartColour, "Press S to start");
    if (connected && own < 0 && !stopped) add_line(lines, HintFont::Small, ClickColour, "Click a position to take it");
    if (g_world.mode.is_host && g_world.link.lobby_state == LobbyWaiting && !stopped) missing_lines(lines);
    if (g_world.mode.is_host && g_world.link.joined_count > 1 && !stopped)
        add_line(lines, HintFont::Small, ClickColour, "K + click a row: remove its player - K: the newest without one");
    if (!g_world.mode.is_host && connected && g_world.match.player_count >= g_world.match.host_max_players &&
        everyone_placed(std::clamp(g_world.match.player_count, 0, MaxPlayers)))
        add_line(lines, HintFont::Small, WaitColour, "Every position is taken - the host starts the match");
    add_line(lines, HintFont::Small, BackColour, LobbyBackHint);
    // Between the last BLUE row and the RED heading.
    constexpr int BandTop = -61, BandBottom = 9;
    ScreenBox s = block_size(lines);
    int top = H + (BandTop + BandBottom) / 2 - s.h / 2;
    place_lines(plan, lines, ScreenBox{W - s.w / 2, top, s.w, s.h}, true);
}

constexpr uint32_t ChatColour = 0xFFFFFF;
constexpr uint32_t ChatTeamColour = 0x80FF80;
constexpr uint32_t ChatNickColour = 0xFFD040;
constexpr uint32_t ChatTypingColour = 0x80E0FF;
constexpr int ChatRowHeight = 14;

// Chat has a place of its own: in the match on the left above the minimap, in the lobby right of the RED rows.
void draw_chat()
{
    const ChatLine* first;
    const int n = chat_shown(&first);
    const int rows = n + (g_chat.typing ? 1 : 0);
    if (rows == 0) return;
    const int W = g_fb.width, H = g_fb.height;
    const bool match = match_running();
    const int x = match ? SideMargin + 2 : W / 2 + 20;
    const int bottom = match ? H - MinimapTop - 6 : H / 2 + 150;
    const int top = bottom - rows * ChatRowHeight;
    int widest = 0;
    char text[ChatTextMax + 80];
    for (int i = 0; i < n; i++) {
        text_format(text, sizeof text, "%s%s: %s", first[i].flags & ChatTeamOnly ? "(team) " : "", first[i].nick,
                    first[i].text);
        widest = std::max(widest, hint_text_width(text, HintFont::Small));
    }
    if (g_chat.typing) {
        text_format(text, sizeof text, "%s %s_%s", g_chat.typing_flags & ChatTeamOnly ? "Team:" : "Say:", g_chat.typed,
                    g_chat.held_back ? "  (too fast: Enter again in a moment)" : "");
        widest = std::max(widest, hint_text_width(text, HintFont::Small));
    }
    darken(ScreenBox{x - 3, top - 2, std::min(widest + 6, W - x + 3), rows * ChatRowHeight + 3});
    for (int i = 0; i < n; i++) {
        const int y = top + i * ChatRowHeight;
        text_format(text, sizeof text, "%s%s:", first[i].flags & ChatTeamOnly ? "(team) " : "", first[i].nick);
        draw_hint_text(x + 1, y + 1, text, HintFont::Small, ShadowColour);
        draw_hint_text(x, y, text, HintFont::Small, ChatNickColour);
        const int tx = x + hint_text_width(text, HintFont::Small) + 4;
        const uint32_t colour = first[i].flags & ChatTeamOnly ? ChatTeamColour : ChatColour;
        draw_hint_text(tx + 1, y + 1, first[i].text, HintFont::Small, ShadowColour);
        draw_hint_text(tx, y, first[i].text, HintFont::Small, colour);
    }
    if (g_chat.typing) {
        text_format(text, sizeof text, "%s %s_%s", g_chat.typing_flags & ChatTeamOnly ? "Team:" : "Say:", g_chat.typed,
                    g_chat.held_back ? "  (too fast: Enter again in a moment)" : "");
        draw_hint_text(x + 1, top + n * ChatRowHeight + 1, text, HintFont::Small, ShadowColour);
        draw_hint_text(x, top + n * ChatRowHeight, text, HintFont::Small, ChatTypingColour);
    }
}

} // namespace

void draw_hint_text(int x, int y, const char* text, HintFont font, uint32_t colour)
{
    const Strip f = font_strip(font);
    for (const char* p = text; *p; p++) x = draw_strip_glyph(f, x, y, (unsigned char)*p, colour);
}


bool boxes_overlap(const ScreenBox& a, const ScreenBox& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

int hint_text_width(const char* text, HintFont font)
{
    const Strip f = font_strip(font);
    int w = 0;
    for (const char* p = text; *p; p++) {
        int s, e;
        glyph_span(f, (unsigned char)*p, &s, &e);
        w += f.scale * (e - s);
    }
    return w;
}

int hint_text_height(HintFont font)
{
    const Strip f = font_strip(font);
    return f.scale * (f.rows - 1) + 1;
}

ScreenBox local_player_box()
{
    const Player& p = g_world.players[local_slot()];
    int x = rink_int(p.x) - g_camera_x, y = rink_int(p.y) - g_camera_y;
    ScreenBox body{x - PlayerReach, y - PlayerReach, 2 * PlayerReach, 2 * PlayerReach};
    // draw_label centres on ten pixels a character; the font's glyphs may run wider.
    NickText nick = nick_text(p);
    int n = (int)strlen(nick.text);
    int left = x - 5 * n - 2, right = left + hint_text_width(nick.text, HintFont::Small) + 3;
    int l = std::min(body.x, left), r = std::max(body.x + body.w, right);
    return as_shown(ScreenBox{l, body.y, r - l, body.h});
}

int overlay_keep_clear(ScreenBox* boxes)
{
    int W = g_fb.width, H = g_fb.height;
    int n = 0;
    boxes[n++] = as_shown(ScreenBox{W / 2 + ScoreboardLeft, 0, ScoreboardWidth, ScoreboardBottom});
    boxes[n++] = local_player_box();
    boxes[n++] = as_shown(ScreenBox{0, 0, CornerTextWidth, CornerTextHeight});
    boxes[n++] = as_shown(ScreenBox{W - CornerTextWidth, 0, CornerTextWidth, CornerTextHeight});
    boxes[n++] = as_shown(ScreenBox{0, H - MinimapTop, MinimapRight, MinimapTop});
    boxes[n++] = as_shown(ScreenBox{MessagesLeft, H - MessagesTop, W - MessagesLeft, MessagesTop});
    if (g_world.mode.is_host && g_world.facts.on_break && g_world.match.phase_timer > BannerPhaseAbove)
        boxes[n++] = as_shown(ScreenBox{W / 2 + BannerLeft, BannerTop, BannerWidth, BannerHeight});
    return n;
}

void overlay_plan(OverlayPlan* plan)
{
    plan->count = 0;
    if (match_running()) {
        plan_match(*plan);
    } else {
        plan_lobby(*plan);
    }
}

void draw_overlay()
{
    if (!g_draw_picture) return; // a frame nobody looks at (the trace tool's frames without a shot)
    OverlayPlan plan;            // a few kilobytes, made anew each frame
    overlay_plan(&plan);
    for (int i = 0; i < plan.count; i++) {
        const Hint& h = plan.hints[i];
        switch (h.kind) {
        case HintKind::Text: {
            // As the HUD's texts, a black copy right of and below the coloured one; further for large text.
            int shadow = h.font == HintFont::Small ? 1 : 2;
            if (h.panel) darken(h.box);
            draw_hint_text(h.text_x + shadow, h.text_y + shadow, h.text, h.font, ShadowColour);
            draw_hint_text(h.text_x, h.text_y, h.text, h.font, h.colour);
            break;
        }
        case HintKind::Frame:
            outline(h.box, h.colour);
            break;
        case HintKind::Label:
            draw_label(h.box.x, h.box.y, h.text, h.colour);
            break;
        }
    }
    draw_chat();
}

constexpr uint32_t PauseColour = 0xFFD040;

void draw_pause()
{
    const LinkExtras& e = g_world.extras;
    if (!g_draw_picture || e.pause == PauseOff || !match_running()) return;
    char lines[2][48] = {};
    const int by = e.paused_by < MaxPlayers ? e.paused_by : 0;
    text_format(lines[0], sizeof lines[0], "Paused by %s", nick_text(g_world.players[by]).text);
    if (e.pause >= PauseResume3) text_format(lines[1], sizeof lines[1], "Going on in %d", 3 - (e.pause - PauseResume3));
    const HintFont font = big_font_loaded() ? HintFont::Big : HintFont::Small;
    const int rows = lines[1][0] ? 2 : 1, h = hint_text_height(font);
    const int w = std::max(hint_text_width(lines[0], font), hint_text_width(lines[1], font));
    const int W = g_fb.width, H = g_fb.height;
    // Below the scoreboard, above the rink's middle where the players stand at a faceoff.
    const int top = H / 4;
    darken(ScreenBox{(W - w) / 2 - 12, top - 6, w + 24, rows * (h + 4) + 8});
    const int shadow = font == HintFont::Small ? 1 : 2;
    for (int i = 0; i < rows; i++) {
        const int x = (W - hint_text_width(lines[i], font)) / 2, y = top + i * (h + 4);
        draw_hint_text(x + shadow, y + shadow, lines[i], font, ShadowColour);
        draw_hint_text(x, y, lines[i], font, PauseColour);
    }
}
