// The host's recorder: every match this machine hosts becomes a replay file in the user's replays folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "match/replay.h"

struct Recorder {
    bool enabled = false; // the game turns it on; tests and tools that want files say so
    FILE* file = nullptr;
    std::string folder;    // empty: the user's replays folder
    std::string part_path; // the file while it is written
    std::string nicks;     // for the final name
    std::string stamp;     // the start's date and time, for the final name
    ReplayWriter writer;
    std::string last_path; // the last finished file; empty before
    bool given_up = false; // this match's recording failed; the next match tries again
};
extern Recorder g_recorder;

// The replays folder: $XDG_DATA_HOME/skarvel/replays (%APPDATA%\Skarvel\replays); empty when unknown.
std::string replays_folder();
// Recording on or off for this program; folder: where the files go (empty: replays_folder()).
void recorder_enable(bool on, const std::string& folder = "");

// The driver's hooks, on the host only: at the frame's start after its timer (also where a recording begins and
// ends), just before the tick with every command in place, and after the tick's sound.
void recorder_frame_start(int64_t measured_ms);
void recorder_pre_tick();
void recorder_post_tick();
// The match is over or left: the file is finished and named, the oldest beyond replays_kept removed.
void recorder_stop();
