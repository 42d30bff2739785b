// Watching a replay: the file indexed on load (keyframes, decals, goals and period starts), seeking, the headless
// check of its hashes and the window's viewer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "match/replay.h"

// Keyframes are kept this often in match time: seeking plays at most this much to reach any moment.
constexpr int32_t ReplayKeyEveryMs = 2000;

struct ReplayKey {
    int32_t frame; // the state before this frame is played
    World world;
    ReplayCursor cursor;
};

struct ReplayBlood {
    int32_t frame;
    int32_t x, y;
    double angle;
};

// A moment to jump to: a goal (the frame it was scored in) or a period's start.
struct ReplayMark {
    int32_t frame;
    int32_t time_ms; // the match's time there
    char text[48];
};

struct ReplaySession {
    Replay replay;
    ReplayCursor cursor;
    std::vector<ReplayKey> keys;
    std::vector<ReplayBlood> blood;
    std::vector<ReplayMark> marks;
    std::vector<uint32_t> time_ms; // the match's time before each frame, and after the last
    std::vector<uint32_t> field;   // the rink picture without decals
    int32_t hashes_checked = 0, hashes_equal = 0, first_mismatch = -1;
};

// Reads and indexes the file: every frame is played once, the hashes compared on the way. False with one sentence.
bool replay_session_open(ReplaySession& s, const char* path, std::string* error);
// The world as it stood before `frame` was played, the rink's decals up to it stamped again.
void replay_session_seek(ReplaySession& s, int32_t frame);
// Plays the next frame as the host did, drawing it when `draw`; false at the end.
bool replay_session_step(ReplaySession& s, bool draw);
// Draws the current state again (paused), without playing.
void replay_session_redraw();
// The frame at which the match's time reaches `ms`.
int32_t replay_session_frame_at(const ReplaySession& s, int64_t ms);

// `skarvel --replay FILE --verify`: plays the file and compares every stored hash; prints how many matched.
// Exit status 0 only when all did.
int replay_verify_run(const char* path, FILE* out);
// `skarvel --replay FILE`: the viewer in the window opened already, which it closes at the end. Returns the exit
// status.
int replay_view_run(const char* path);
// The viewer from the start screen: the window stays open for the screen, unless the player closed it (*closed).
void replay_view_in_window(const char* path, bool* closed);
// The start screen's replay rows: the newest files of the replays folder, newest first (date, nicks, score, length).
void start_replays_fill();
