// Replays: the file format (writer and reader) and the playback of a recorded match through the host's frame steps.
//
// A file holds the settings the match runs by, the seats, the world as the first frame found it, then per frame
// the measured length (before the 100 ms cap), every slot's command where it changed, what came from outside the
// match (joins, leaves, take-overs, name changes, a client's taunt: the bytes of the world they changed) and,
// every 5 s, the world's hash. Played back, the same steps give the same world to the bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "match/match.h"
#include "world/world.h"

constexpr char ReplayMagic[8] = {'S', 'K', 'V', 'R', 'P', 'L', 'Y', '\n'};
constexpr char ReplayEndMagic[8] = {'S', 'K', 'V', 'R', 'E', 'N', 'D', '\n'};
constexpr uint16_t ReplayFormatVersion = 1;
// A hash is stored at the first frame and then each time the match's time passes another this many ms.
constexpr int32_t ReplayHashEveryMs = 5000;
// The trailer after the end byte: frames, length in ms, blue goals, red goals (4 bytes each), the end magic.
constexpr size_t ReplayTrailerBytes = 1 + 16 + sizeof ReplayEndMagic;
constexpr const char* ReplayExtension = ".skvr";

// The parts of the world a frame's outside events may change, as one block of bytes: what a file's first frame
// starts from and what its byte runs patch. Every part is plain data, so a copy is its bytes.
struct ReplayImage {
    Player players[MaxPlayers];
    Puck pucks[MaxPucks];
    PowerUpSpawner spawner;
    MatchState match;
    LinkExtras extras;
    GameMode mode;
    int32_t frame_sound;
    uint32_t rand_state;
    MessageRing messages;
    Command commands[MaxPlayers];
};

void replay_image_take(ReplayImage* image);
void replay_image_put(const ReplayImage& image);

struct ReplaySeat {
    int32_t position_code;
    uint8_t bot; // 1: a computer player had the slot at the start
    char nick[16];
};

struct ReplayHeader {
    char game_version[32];
    int64_t started_unix; // seconds since 1970, UTC
    int32_t max_players, clock_step, bots, resolution;
    int32_t seat_count;
    ReplaySeat seats[MaxPlayers];
};

// What the end of a file says, for lists that do not read the frames.
struct ReplaySummary {
    uint32_t frames = 0;
    uint32_t length_ms = 0; // the match's time: the frames' lengths after the cap
    int32_t blue_goals = 0, red_goals = 0;
};

// ---- Writing: the recorder hands each frame's parts over and takes the bytes to write.

struct ReplayWriter {
    std::vector<uint8_t> out; // bytes not yet written to the file
    ReplayImage base{};       // the world after the last frame's sound, as the host had it
    Command commands[MaxPlayers]{};
    int64_t last_ms = 0;
    int64_t elapsed_ms = 0;   // the match's time so far
    int64_t next_hash_ms = 0; // the time at which the next hash is due
    uint32_t frames = 0;
    // The current frame's parts, gathered between its start and its tick.
    std::vector<uint8_t> diff;
    bool outbox_set = false;
    std::vector<std::string> outbox;
    int64_t frame_ms = 0;
};

// The header and the world as it stands at the first frame's start (after its timer).
void replay_write_begin(ReplayWriter& w, const ReplayHeader& header);
// At a frame's start, after its timer: what came from outside since the last frame's sound, and the frame's length.
void replay_write_frame_start(ReplayWriter& w, int64_t measured_ms);
// Just before the tick, every slot's command now in place: the frame's record.
void replay_write_frame_commands(ReplayWriter& w);
// After the tick's sound: the world the next frame's outside events are measured from.
void replay_write_frame_end(ReplayWriter& w);
// The end byte and the trailer.
void replay_write_finish(ReplayWriter& w);

// ---- Reading.

struct ReplayCommandChange {
    uint8_t slot;
    Command command;
};

struct ReplayFrame {
    int32_t measured_ms;
    uint32_t change_first; // into Replay::changes
    uint16_t change_count;
    uint32_t diff_offset, diff_size; // into Replay::bytes: validated runs
    int32_t outbox;                  // into Replay::outboxes; -1: empty
    uint8_t has_hash;
    uint64_t hash;
};

struct Replay {
    ReplayHeader header{};
    ReplayImage start{};
    std::vector<std::string> start_outbox;
    std::vector<ReplayFrame> frames;
    std::vector<ReplayCommandChange> changes;
    std::vector<std::vector<std::string>> outboxes;
    std::vector<uint8_t> bytes;
    ReplaySummary summary;
};

// The whole file read into *replay. False with one plain sentence in *error when it is not a replay, of another
// format or build, damaged or cut short.
bool replay_parse(const uint8_t* data, size_t size, Replay* replay, std::string* error);
bool replay_load(const char* path, Replay* replay, std::string* error);
// The header and the trailer only; for lists. False with a sentence when the file is not a complete replay.
bool replay_peek(const char* path, ReplayHeader* header, ReplaySummary* summary, std::string* error);

// ---- Playback.

struct ReplayCursor {
    int32_t frame = 0; // the next frame to play
    Command commands[MaxPlayers]{};
    int32_t hashes_checked = 0, hashes_equal = 0;
    int32_t first_mismatch = -1; // the frame of the first hash that differed
    bool damaged = false;        // a frame would have put values no match makes into the world: played no further
};

// The world as the first frame found it, with the file's settings; the match runs as the host's.
void replay_restart(const Replay& replay, ReplayCursor* cursor);
// One frame through the host's steps: outside events, timer, frame start, commands, tick, sound. *start says what
// the drawing has to stamp. False when the file has no more frames, or the frame is damaged.
bool replay_step(const Replay& replay, ReplayCursor* cursor, FrameStart* start);
