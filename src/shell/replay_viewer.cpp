// Watching a replay: indexed once on load, then played, paused, stepped, sped up or slowed, sought on a time bar
// or to a goal, the camera on any player or the puck; and the headless check of a file's hashes.
#include "shell/replay_viewer.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <cstring>

#include "match/commands.h"
#include "match/facts.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/overlay.h"
#include "render/scene.h"
#include "render/sprites.h"
#include "shell/driver.h"
#include "shell/platform.h"
#include "shell/replay_record.h"
#include "world/start_screen.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"

namespace {

// Reads the time from s.time_ms[frame], so that entry must exist already: the indexing loop pushes
// a frame's time before it plays the frame and marks it.
void mark_add(ReplaySession& s, int32_t frame, const char* text)
{
    ReplayMark m{};
    m.frame = frame;
    m.time_ms = (int32_t)s.time_ms[(size_t)frame];
    text_copy(m.text, text);
    s.marks.push_back(m);
}

// The drawing's half of a played frame, as compose_frame does it after the mode step.
void draw_played(const FrameStart& start)
{
    // A turned view needs a surface made for the new direction before anything is drawn into it.
    if (start.view_turned) {
        surface_destroy();
        frame_surface_create(g_world.view.flipped != 0);
    }
    facts_update();
    draw_frame_to_click();
    draw_frame_from_click();
}

// Indexed by Viewer::speed together with SpeedQuarters, so both must keep the same order and
// length: index 5 is "8x" and 32 quarters.
constexpr char SpeedNames[][6] = {"0.25x", "0.5x", "1x", "2x", "4x", "8x"};
constexpr int SpeedCount = 6;
constexpr int NormalSpeed = 2;
// Speeds as a multiple of 1/4.
constexpr int SpeedQuarters[SpeedCount] = {1, 2, 4, 8, 16, 32};

// Minutes and seconds, with the part of a second dropped and no hours: 3725000 ms gives 3725 s,
// shown as 62:05.
std::string clock_text(int64_t ms)
{
    char buf[32];
    int64_t s = ms / 1000;
    snprintf(buf, sizeof buf, "%d:%02d", (int)(s / 60), (int)(s % 60));
    return buf;
}

} // namespace

// Plays the whole replay through g_world, so whatever the world held before is lost. For each
// frame the time and a possible keyframe are stored before the step, the decal and the marks after
// it. On failure the session is only partly filled and the world stays where playing stopped.
bool replay_session_open(ReplaySession& s, const char* path, std::string* error)
{
    s = ReplaySession{};
    if (!replay_load(path, &s.replay, error)) return false;
    // Taken before the first frame is played, since seeking copies it back as the rink to stamp
    // decals on.
    s.field.assign(g_field_canvas, g_field_canvas + FieldWidth * FieldHeight);
    const bool drew = g_draw_picture;
    replay_restart(s.replay, &s.cursor);
    const size_t n = s.replay.frames.size();
    s.time_ms.reserve(n + 1);
    int64_t t = 0, next_key = 0;
    int32_t period = g_world.match.period, blue = g_world.match.blue_goals, red = g_world.match.red_goals;
    for (size_t f = 0; f < n; f++) {
        s.time_ms.push_back((uint32_t)t);
        // The next due time moves on by a fixed step, not from t, so late keys do not add up. With
        // 30 ms frames the keys fall at 0, 2010 (frame 67) and 4020 (frame 134). Frame 0 is due at
        // once, so a replay with frames has a key at its start.
        if (t >= next_key) {
            // World and cursor are saved as a pair: the cursor says which frame comes next for
            // exactly this world.
            s.keys.push_back(ReplayKey{(int32_t)f, g_world, s.cursor});
            next_key += ReplayKeyEveryMs;
        }
        FrameStart start{};
        if (!replay_step(s.replay, &s.cursor, &start)) {
            if (error) *error = "This replay is damaged (at frame " + std::to_string(f) + ").";
            g_draw_picture = drew;
            return false;
        }
        commands_frame_end();
        // Pushed in frame order, which lets a seek stop at the first decal that is too late.
        if (start.blood) s.blood.push_back({(int32_t)f, start.blood_x, start.blood_y, start.blood_angle});
        // Added after the step, so time_ms[f] is the time before frame f and this frame's length
        // first shows in the next entry.
        t += g_world.match.frame_ms;
        // The first frame gets a mark even though the period has not changed. The text must begin
        // with 'P': draw_viewer tells periods from goals by that letter.
        if (f == 0 || g_world.match.period != period) {
            char text[48];
            text_format(text, sizeof text, "Period %d", (int)g_world.match.period);
            mark_add(s, (int32_t)f, text);
        }
        // Compared with the score after the previous frame, so the mark lands on the frame that
        // changed it. The text starts with the score, as in "2-1", and a scorer outside the player
        // table leaves the name empty.
        if (g_world.match.blue_goals != blue || g_world.match.red_goals != red) {
            char text[48];
            int scorer = g_world.extras.last_scorer;
            const char* who = scorer >= 0 && scorer < MaxPlayers ? g_world.players[scorer].nick : "";
            text_format(text, sizeof text, "%d-%d %.15s", (int)g_world.match.blue_goals, (int)g_world.match.red_goals,
                        who);
            mark_add(s, (int32_t)f, text);
        }
        period = g_world.match.period;
        blue = g_world.match.blue_goals;
        red = g_world.match.red_goals;
    }
    // One entry more than there are frames: a cursor at the end still has a time, and back() is
    // the replay's length.
    s.time_ms.push_back((uint32_t)t);
    // Copied out before the seek below, which replaces the cursor with a keyframe's, whose counts
    // reach only as far as that keyframe.
    s.hashes_checked = s.cursor.hashes_checked;
    s.hashes_equal = s.cursor.hashes_equal;
    s.first_mismatch = s.cursor.first_mismatch;
    g_draw_picture = drew;
    replay_session_seek(s, 0);
    return true;
}

// Restores the nearest keyframe and plays forward from it without drawing. A frame outside the
// replay is clamped; the frame count itself is allowed and means the state after the last frame.
void replay_session_seek(ReplaySession& s, int32_t frame)
{
    frame = std::clamp(frame, 0, (int32_t)s.replay.frames.size());
    // The last keyframe at or before the frame; keys are in frame order.
    size_t k = 0;
    // With keys at frames 0, 67 and 134 and frame 100 wanted, the middle key 67 fits and is kept
    // in k, then 134 is too late and ends the search. Frames 67 to 99 are then played.
    for (size_t lo = 0, hi = s.keys.size(); lo < hi;) {
        size_t mid = (lo + hi) / 2;
        if (s.keys[mid].frame <= frame) {
            k = mid;
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    // An indexed replay has no keys only when it has no frames.
    if (s.keys.empty()) {
        replay_restart(s.replay, &s.cursor);
    } else {
        g_world = s.keys[k].world;
        s.cursor = s.keys[k].cursor;
    }
    while (s.cursor.frame < frame) {
        FrameStart start{};
        if (!replay_step(s.replay, &s.cursor, &start)) break;
        commands_frame_end();
    }
    // The decals are the picture's, not the world's: the clean rink, then every one made before the frame.
    if (!s.field.empty()) {
        memcpy(g_field_canvas, s.field.data(), s.field.size() * sizeof(uint32_t));
        for (const ReplayBlood& b : s.blood) {
            // A decal made by the wanted frame itself is left out, because that frame has not been
            // played yet; playing it stamps the decal.
            if (b.frame >= frame) break;
            stamp_blood_decal((double)b.x, (double)b.y, b.angle);
        }
    }
}

// The frame's start is handled whether or not it is drawn, so skipped frames leave the same marks
// on the picture as shown ones. The picture frame is opened and closed even at the end, when
// nothing is played.
bool replay_session_step(ReplaySession& s, bool draw)
{
    picture_frame_begin();
    FrameStart start{};
    bool played = replay_step(s.replay, &s.cursor, &start);
    if (played) {
        frame_start_draw(start);
        if (draw) {
            draw_played(start);
        } else if (start.view_turned) {
            // An undrawn frame must still remake the surface: the later redraw passes an empty
            // FrameStart and would not learn of the turn.
            surface_destroy();
            frame_surface_create(g_world.view.flipped != 0);
        }
        commands_frame_end();
    }
    picture_frame_end();
    return played;
}

void replay_session_redraw()
{
    picture_frame_begin();
    draw_played(FrameStart{});
    picture_frame_end();
}

// Rounds up to the first frame that starts at or after ms: with times 0, 30, 60 and 90, 45 gives
// frame 2. A negative time gives frame 0, and a time past the end gives the frame count.
int32_t replay_session_frame_at(const ReplaySession& s, int64_t ms)
{
    auto it = std::lower_bound(s.time_ms.begin(), s.time_ms.end(), (uint32_t)std::max<int64_t>(ms, 0));
    int32_t f = (int32_t)(it - s.time_ms.begin());
    return std::min(f, (int32_t)s.replay.frames.size());
}

int replay_verify_run(const char* path, FILE* out)
{
    ReplaySession* s = new ReplaySession();
    std::string error;
    // The check needs no picture: the decals are only counted.
    g_draw_picture = false;
    bool opened = replay_session_open(*s, path, &error);
    if (!opened) {
        fprintf(stderr, "skarvel: %s\n", error.c_str());
        delete s;
        return 1;
    }
    // A file without stored hashes fails too, since nothing in it was checked.
    int status = s->hashes_equal == s->hashes_checked && s->hashes_checked > 0 ? 0 : 1;
    if (status == 0) {
        fprintf(out, "%d of %d hashes match over %zu frames (%s)\n", s->hashes_equal, s->hashes_checked,
                s->replay.frames.size(), clock_text(s->time_ms.back()).c_str());
    } else {
        fprintf(out, "%d of %d hashes match; the first differs at frame %d\n", s->hashes_equal, s->hashes_checked,
                s->first_mismatch);
    }
    delete s;
    return status;
}

// ---- The window's viewer.

namespace {

struct Viewer {
    ReplaySession* s = nullptr;
    bool paused = false;
    int speed = NormalSpeed;
    int follow = -1; // -1: the recorded host's player; 0..15 a player; MaxPlayers: the puck
    int64_t owed_us = 0;  // match time owed to the picture, in quarter microseconds of real time times speed
    int64_t last_count = 0;
    bool quit = false;
};

// Answers only to presses: a key going down or a pad button with value 1. Releases and other
// events match no action.
bool has(int action, const WindowEvent& e)
{
    const Bindings& b = g_world.config.bindings;
    if (e.type == WindowEventType::KeyDown) return binding_has_key(b, action, e.key & 0xFF);
    if (e.type == WindowEventType::PadButton && e.value == 1) {
        for (const PadSource& p : b.pads[action])
            if (p.kind == PadSourceKind::Button && p.index == e.key) return true;
    }
    return false;
}

// At the end the cursor equals the frame count, which picks the extra last entry, the total time.
int64_t now_ms(const ReplaySession& s)
{
    return s.time_ms[(size_t)std::min<int32_t>(s.cursor.frame, (int32_t)s.time_ms.size() - 1)];
}

// The picture after a jump: the frame before the moment played and drawn, so the decal and the sound of the moment
// itself come in order.
void jump(Viewer& v, int32_t frame)
{
    // The lowest target is 1, as one frame has to be played after the seek. Jumping to 500 seeks
    // to 499 and plays frame 499, leaving the cursor at 500.
    frame = std::clamp(frame, 1, (int32_t)v.s->replay.frames.size());
    replay_session_seek(*v.s, frame - 1);
    replay_session_step(*v.s, false);
    // Time owed from before the jump would otherwise play extra frames from the new place.
    v.owed_us = 0;
}

// Goes from the host's view to player 0, on through the players present, then the puck, then
// player 0 again; the host's view does not come back. With 4 players, the slots after 3 are passed
// over on the way to the puck.
void follow_next(Viewer& v)
{
    int n = g_world.match.player_count;
    for (int k = 0; k < MaxPlayers + 1; k++) {
        v.follow = v.follow >= MaxPlayers ? 0 : v.follow + 1;
        if (v.follow == MaxPlayers || v.follow < n) return;
    }
}

// Time bar geometry: the bottom strip of the picture.
struct Bar {
    int x, y, w, h;
};
// Worked out from the picture's size on each call, so drawing and clicking agree on the place. A
// 640 by 480 picture gives x 8, y 466, width 624.
Bar time_bar()
{
    return Bar{8, g_fb.height - 14, g_fb.width - 16, 8};
}

// Clipped on all four sides, so callers may pass rectangles that hang over the picture's edge.
void fill(int x0, int y0, int w, int h, uint32_t colour)
{
    for (int y = std::max(0, y0); y < std::min(g_fb.height, y0 + h); y++)
        for (int x = std::max(0, x0); x < std::min(g_fb.width, x0 + w); x++) g_fb.pixels[y * g_fb.width + x] = colour;
}

void draw_viewer(const Viewer& v)
{
    const ReplaySession& s = *v.s;
    Bar bar = time_bar();
    // At least 1, because the bar's positions are divided by it.
    int64_t total = std::max<int64_t>(1, s.time_ms.back()), now = now_ms(s);
    fill(bar.x, bar.y, bar.w, bar.h, 0x202020);
    fill(bar.x, bar.y, (int)(bar.w * now / total), bar.h, 0x3070D0);
    for (const ReplayMark& m : s.marks) {
        bool goal = m.text[0] != 'P';
        // Multiplied in 64 bits, as width times milliseconds can outgrow an int. On a bar 624
        // wide, a mark at 60000 of 240000 ms lies 156 pixels in.
        fill(bar.x + (int)(bar.w * (int64_t)m.time_ms / total) - 1, bar.y - 3, 2, bar.h + 6, goal ? 0xF0D020 : 0xE0E0E0);
    }
    std::string who = v.follow < 0            ? "host's view"
                      : v.follow >= MaxPlayers ? "following the puck"
                                               : std::string("following ") + nick_text(g_world.players[v.follow]).text;
    std::string line = std::string("REPLAY ") + (v.paused ? "PAUSED" : "PLAYING") + "  " + SpeedNames[v.speed] + "  " +
                       clock_text(now) + " / " + clock_text(total) + "  " + who;
    // Right of the minimap, on a darkened band, so the text reads on the white ice.
    const char* keys[] = {"Space pause  . step  Left/Right 5 s  click the bar: seek",
                          "Up/Down speed  F follow  N/P next/previous goal  Esc quit"};
    int th = hint_text_height(HintFont::Small);
    int x0 = std::min(MinimapCols + 12, g_fb.width / 3), y0 = bar.y - 6 - 3 * (th + 1);
    for (int y = std::max(0, y0 - 2); y < bar.y - 3; y++)
        for (int x = x0 - 4; x < g_fb.width - 4; x++) {
            uint32_t& px = g_fb.pixels[y * g_fb.width + x];
            // Quarters each colour channel; the mask clears the bits shifted in from the channel
            // above. White becomes 0x3F3F3F.
            px = (px >> 2) & 0x3F3F3F;
        }
    draw_hint_text(x0, y0, line.c_str(), HintFont::Small, 0xFFFFFF);
    for (int k = 0; k < 2; k++) draw_hint_text(x0, y0 + (k + 1) * (th + 1), keys[k], HintFont::Small, 0xB0C8E0);
    // The marks near now: the previous and the next two.
    int row = 0;
    for (size_t i = 0; i < s.marks.size() && row < 4; i++) {
        const ReplayMark& m = s.marks[i];
        // A mark is passed over while the one after it is also behind the cursor. With marks at 0,
        // 400, 900 and 1500 and the cursor at 950, the list starts at 900.
        bool next = i + 1 >= s.marks.size() || s.marks[i + 1].frame >= s.cursor.frame;
        if (!next) continue;
        std::string t = clock_text(m.time_ms) + " " + m.text;
        draw_hint_text(g_fb.width - 8 - hint_text_width(t.c_str(), HintFont::Small), 30 + row * (th + 2), t.c_str(),
                       HintFont::Small, m.frame < s.cursor.frame ? 0x909090 : 0xFFFFFF);
        row++;
    }
}

// The frame drawn with the camera where the viewer wants it; the world's own local player stays as recorded, since
// the match reads it (the break's continue).
void draw_with_camera(const Viewer& v)
{
    // A follow of -1 changes nothing here, which gives the view of the recorded local player.
    int local = g_world.match.local_player;
    if (v.follow >= 0 && v.follow < MaxPlayers) g_world.match.local_player = v.follow;
    g_camera_focus = CameraFocus{v.follow >= MaxPlayers, g_world.pucks[0].x, g_world.pucks[0].y};
    replay_session_redraw();
    g_world.match.local_player = local;
    g_camera_focus.on = false;
}

void viewer_event(Viewer& v, const WindowEvent& e)
{
    ReplaySession& s = *v.s;
    // Only a key can go back here; a pad button bound to the same action does not end the viewer.
    if (e.type == WindowEventType::Close || (e.type == WindowEventType::KeyDown && has(ActBack, e))) {
        v.quit = true;
    } else if (has(ActReplayPause, e)) {
        v.paused = !v.paused;
        v.owed_us = 0;
    } else if (has(ActReplayStep, e)) {
        // Paused first, so the main loop does not play on after the single step.
        v.paused = true;
        replay_session_step(s, false);
    } else if (has(ActReplayBack, e) || has(ActReplayForward, e)) {
        int64_t to = now_ms(s) + (has(ActReplayBack, e) ? -5000 : 5000);
        jump(v, replay_session_frame_at(s, to));
    } else if (has(ActReplaySlower, e)) {
        v.speed = std::max(0, v.speed - 1);
    } else if (has(ActReplayFaster, e)) {
        v.speed = std::min(SpeedCount - 1, v.speed + 1);
    } else if (has(ActReplayFollow, e)) {
        follow_next(v);
    } else if (has(ActReplayNext, e) || has(ActReplayPrevious, e)) {
        bool forward = has(ActReplayNext, e);
        int32_t target = -1;
        // Targets are one past the mark's frame, so the goal itself has been played on arrival.
        // With marks at 400 and 900, going back from 915 lands on 401, since 901 is not below 885;
        // from 950 it lands on 901. Without a fitting mark the target stays -1 and nothing moves.
        for (const ReplayMark& m : s.marks) {
            if (forward && m.frame + 1 > s.cursor.frame) {
                target = m.frame + 1;
                break;
            }
            // Back: the mark before the one just passed, so a press right after a goal goes past it.
            if (!forward && m.frame + 1 < s.cursor.frame - 30) target = m.frame + 1;
        }
        if (target >= 0) jump(v, target);
    } else if (e.type == WindowEventType::Click) {
        Bar bar = time_bar();
        // The clickable strip reaches 8 pixels above and below the thin bar. On a bar 624 wide, a
        // click 312 pixels in seeks to half the total time.
        if (e.y >= bar.y - 8 && e.y < bar.y + bar.h + 8 && e.x >= bar.x && e.x < bar.x + bar.w)
            jump(v, replay_session_frame_at(s, s.time_ms.back() * (int64_t)(e.x - bar.x) / bar.w));
    }
}

} // namespace

namespace {

// The viewer's loop; false when the window was closed, true after Esc. *status: 1 when the file could not be read.
bool view(const char* path, int* status)
{
    Viewer v;
    v.s = new ReplaySession();
    std::string error;
    *status = 0;
    if (g_fb.pixels) surface_destroy();
    frame_surface_create(false);
    if (!replay_session_open(*v.s, path, &error)) {
        fprintf(stderr, "skarvel: %s\n", error.c_str());
        message_add(error.c_str());
        delete v.s;
        *status = 1;
        // True although loading failed: the result only says whether the window is still open, and
        // the failure travels in *status.
        return true;
    }
    // Only a warning: the replay is still shown, though it may differ from the recorded match.
    if (v.s->hashes_equal != v.s->hashes_checked)
        fprintf(stderr, "skarvel: this replay plays differently here (%d of %d hashes match)\n", v.s->hashes_equal,
                v.s->hashes_checked);
    cursor_show(true);
    jump(v, 1);
    // Read after loading and the first jump, so the time they took is not owed to the picture.
    v.last_count = counter_now();
    bool closed = false;
    while (!v.quit) {
        WindowEvent e;
        while (window_next_event(&e)) {
            // Kept apart from v.quit, which Esc sets too, because the caller must know which of
            // them ended the loop.
            if (e.type == WindowEventType::Close) closed = true;
            viewer_event(v, e);
        }
        if (v.quit) break;
        int64_t now = counter_now();
        int64_t real_us = (now - v.last_count) * 1000000 / counter_frequency();
        v.last_count = now;
        // After a stall at most 0.2 s is caught up, which at 8x is 1.6 s of match time.
        if (real_us > 200000) real_us = 200000;
        if (!v.paused) {
            // 16000 us of real time at 2x adds 16000 * 8 / 4 = 32000 us of match time.
            v.owed_us += real_us * SpeedQuarters[v.speed] / 4;
            // Each frame takes its own length of match time; the ones skipped at high speed still stamp their decals.
            while (!v.paused && v.s->cursor.frame < (int32_t)v.s->replay.frames.size()) {
                const ReplayFrame& f = v.s->replay.frames[(size_t)v.s->cursor.frame];
                // A longer frame counts as 100 ms, so a hitch in the recording is not waited out
                // in full.
                int64_t ms = f.measured_ms > 100 ? 100 : f.measured_ms;
                // What is left carries over to the next pass: 40000 us owed with 16 ms frames
                // plays two and keeps 8000.
                if (v.owed_us < ms * 1000) break;
                v.owed_us -= ms * 1000;
                replay_session_step(*v.s, false);
                if (v.speed == NormalSpeed) sound_play();
            }
            // Resuming at the end pauses again on the next pass, unless a jump back comes first.
            if (v.s->cursor.frame >= (int32_t)v.s->replay.frames.size()) v.paused = true;
        }
        draw_with_camera(v);
        draw_viewer(v);
        surface_present();
    }
    delete v.s;
    // The rink picture without this replay's decals for what comes next.
    load_assets();
    return !closed;
}

} // namespace

int replay_view_run(const char* path)
{
    g_fb.width = g_world.config.width;
    g_fb.height = g_world.config.height;
    int status = 0;
    // The result is not needed, as the window is closed below either way.
    view(path, &status);
    surface_destroy();
    window_close();
    return status;
}

void replay_view_in_window(const char* path, bool* closed)
{
    int status = 0;
    // Playing and seeking overwrite the whole of g_world, so the copy has to be taken before the
    // viewer starts.
    World kept = g_world;
    *closed = !view(path, &status);
    // The start screen's settings and messages come back as they were.
    g_world = kept;
}

void start_replays_fill()
{
    namespace fs = std::filesystem;
    g_start.replays_found = 0;
    std::string folder = replays_folder();
    std::error_code ec;
    std::vector<fs::path> files;
    // With the error code nothing is thrown: a folder that cannot be read gives no rows, and an
    // error midway keeps the files found so far.
    if (!folder.empty())
        for (fs::directory_iterator it(fs::u8path(folder), ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ReplayExtension) files.push_back(it->path());
    // Sorted by path, descending, so newest first depends on file names that sort by date.
    std::sort(files.rbegin(), files.rend());
    for (const fs::path& f : files) {
        if (g_start.replays_found >= StartReplaysShown) break;
        std::u8string u = f.u8string();
        std::string path(u.begin(), u.end());
        ReplayHeader h;
        ReplaySummary sum;
        std::string error;
        // A path too long for the row is skipped, since a cut one would not open the file. Skipped
        // files use up no row, so an older replay takes the place.
        if (path.size() >= sizeof g_start.replays[0].path || !replay_peek(path.c_str(), &h, &sum, &error)) continue;
        StartReplayRow& row = g_start.replays[g_start.replays_found++];
        text_copy(row.path, path.c_str());
        char when[32];
        time_t t = (time_t)h.started_unix;
        struct tm local{};
#ifdef _WIN32
        localtime_s(&local, &t);
#else
        localtime_r(&t, &local);
#endif
        strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
        std::string nicks;
        // Takes the first three seats that are not bots; n counts the nicks added, so the comma
        // comes only from the second on.
        for (int i = 0, n = 0; i < h.seat_count && n < 3; i++)
            if (!h.seats[i].bot) nicks += (n++ ? ", " : "") + std::string(h.seats[i].nick);
        if (nicks.empty()) nicks = "computer players";
        text_format(row.text, sizeof row.text, "%s  %.30s  %d-%d  %s", when, nicks.c_str(), (int)sum.blue_goals,
                    (int)sum.red_goals, clock_text(sum.length_ms).c_str());
    }
}
