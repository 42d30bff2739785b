// The game's shared records: players, pucks, power-ups, match state, mode, link status, input, sound codes, the
// overlay's facts and the random source.
#pragma once

#include <cstdint>

#include "world/config.h"
#include "world/lobby_status.h"
#include "world/messages.h"
#include "world/outbox.h"

constexpr int MaxPlayers = 16;
constexpr int MaxPucks = 16;
constexpr int MaxPowerUps = 4;

constexpr int TeamBlue = 0;
constexpr int TeamRed = 1;
constexpr int RoleKeeper = 3;
constexpr int32_t LastPeriod = 3;

// The rink, in pixels: world coordinates and the field picture alike.
constexpr int RinkWidth = 2048;
constexpr int RinkHeight = 1024;

// A swing's last this many milliseconds show the weapon at rest; only the part above is drawn and sent.
constexpr int32_t SwingShownFromMs = 350;

// Bits of mirror_flags and network_flags: which team has a player whose power-up runs.
constexpr int32_t FlagRedRuns = 1;
constexpr int32_t FlagBlueRuns = 2;

// The codes rules write into a sound_event field.
enum SoundEvent : int {
    SoundNone = 0,
    SoundPuckBounce = 1,
    SoundBoards = 2,
    SoundBodies = 3,
    SoundShot = 4,
    SoundPrepare = 5,
    SoundThree = 6,
    SoundTwo = 7,
    SoundOne = 8,
    SoundFight = 9,
    SoundBuzzer = 10,
    SoundScore = 11,
    SoundLaugh = 12,
    SoundLostLead = 13,
    SoundTiedLead = 14,
    SoundTakenLead = 15,
    SoundBlueLeads = 16,
    SoundRedLeads = 17,
    SoundTeamsTied = 18,
    SoundSwing = 19,
    SoundSmash = 20,
};

constexpr int SoundEventCount = 20;

struct Player {
    char name_a[32];
    char name_b[32];
    char nick[16];
    double x, y;
    double vx, vy;
    double heading;
    double stride_phase;
    int32_t input_bits;
    int32_t position_code;
    int32_t health;
    int16_t puck_control;
    int32_t sound_event;
    int32_t baseball_ms;
    int32_t axe_ms;
    int32_t mirror_ms;
    int32_t network_ms;
    int32_t invisibility_ms;
    int32_t baseball_swing_ms;
    int32_t axe_swing_ms;
    bool operator==(const Player&) const = default;
};

struct Puck {
    double x, y;
    double vx, vy;
    int32_t sound_event;
    int32_t last_holder;
    int32_t last_toucher;
    bool operator==(const Puck&) const = default;
};

enum PowerUpKind : uint8_t {
    PowerUpBaseball = 0,
    PowerUpAxe = 1,
    PowerUpMirror = 2,
    PowerUpGravityLeft = 3,
    PowerUpGravityRight = 4,
    PowerUpNetwork = 5,
    PowerUpInvisibility = 6,
};
constexpr int PowerUpKindCount = 7;

struct PowerUp {
    int32_t x;
    int32_t y;
    uint8_t kind;
    bool operator==(const PowerUp&) const = default;
};

// The first `count` items are on the ice; the rest are free places, all zero.
struct PowerUpList {
    int32_t count;
    PowerUp items[MaxPowerUps];
    bool operator==(const PowerUpList&) const = default;
};

struct PowerUpSpawner {
    int32_t countdown_ms;
    PowerUpList list;
    bool operator==(const PowerUpSpawner&) const = default;
};

struct MatchState {
    int64_t last_count;
    int32_t frame_ms;
    int32_t fps;
    int32_t clock_ms;
    int32_t period;
    int32_t phase_timer;
    int32_t player_count;
    int32_t host_max_players;
    int32_t was_tied;
    int32_t blue_goals;
    int32_t red_goals;
    int32_t local_player;
    int32_t sound_event;
    int32_t mirror_flags;
    int32_t gravity_left_ms;
    int32_t gravity_right_ms;
    int32_t network_flags;
    int32_t blood_x;
    int32_t blood_y;
    double blood_angle;
    int32_t blood_pending;
    bool operator==(const MatchState&) const = default;
};

// What our host's snapshot block carries for a client of ours beyond the snapshot. The host keeps its own
// (the last scorer, the computer's slots) and fills the rest from its match; our client takes it from the
// newest block. Overlays read it on every machine.
struct LinkExtras {
    int32_t phase_timer;
    int32_t last_scorer; // slot, -1 for none
    // The local player's power-up timers.
    int32_t baseball_ms, axe_ms, mirror_ms, network_ms, invisibility_ms;
    int32_t gravity_left_ms, gravity_right_ms;
    int32_t mirror_left_ms; // the longest mirror timer of anybody in the match
    uint16_t bot_flags;     // bit s: slot s is played by the computer
    // A PauseState, and the slot whose person paused (the two bytes fill what was padding, so a keyframe and
    // a replay's image keep their size).
    uint8_t pause;
    uint8_t paused_by;
    uint32_t sequence;      // client: the last block applied; 0 before the first
    bool operator==(const LinkExtras&) const = default;
};

// The match stands still from PauseOn until the 3-2-1 of the resume has run out.
enum PauseState : uint8_t {
    PauseOff = 0,
    PauseOn = 1,
    PauseResume3 = 2, // then PauseResume3 + 1 with 2 s left and PauseResume3 + 2 with 1 s
};
constexpr int64_t PauseResumeMs = 3000;

struct GameMode {
    int32_t is_host;
    int32_t quit_requested;
    bool operator==(const GameMode&) const = default;
};

// The host's lobby, from the first frame to the start of the match.
enum LobbyState : int32_t {
    LobbyWaiting = 0,        // some slot has no position yet
    LobbyReady = 1,          // every slot has one: S may start the match
    LobbyStartRequested = 2, // S was pressed; the match starts once every player has joined
    LobbyStarted = 3,
};

// What the links report to the rest of the game. Only the links write it (the driver's S key aside),
// so the screens can tell lobby from match without reaching into the network code.
struct LinkStatus {
    int32_t host_in_game;   // the host link's match runs
    int32_t client_in_game; // the client link's match runs
    int32_t joined_count;   // host: players admitted, its own included
    int32_t lobby_state;    // host: a LobbyState
    bool operator==(const LinkStatus&) const = default;
};

struct InputState {
    uint8_t key_down[256];
    int32_t click_pending;
    int32_t click_x;
    int32_t click_y;
    int32_t kick_clicked; // a lobby row was clicked while K was held: K's release removes nobody else
};

// Virtual-key codes of the keys the game reads.
enum KeyCode : int {
    KeyShift = 16,
    KeyEscape = 27,
    KeySpace = 32,
    KeyLeft = 37,
    KeyUp = 38,
    KeyRight = 39,
    KeyDown = 40,
    KeyB = 66,
    KeyC = 67,
    KeyD = 68,
    KeyK = 75,
    KeyS = 83,
    KeyX = 88,
    KeyZ = 90,
};

// input_bits of a player.
enum InputBit : int {
    InputLeft = 1,
    InputRight = 2,
    InputUp = 4,
    InputDown = 8,
    InputShoot = 16,
    InputSoftShot = 32,
    InputSwing = 64,
};

// What the hint overlay may tell this machine's player, as this machine knows it: the host fills it from its
// match, a client from what its snapshots and sounds say. The core never reads it.
struct OverlayFacts {
    int32_t countdown_ms; // > 0: the puck drops in this many ms (the spoken three, two, one)
    int32_t go_ms;        // > 0: the puck dropped; "GO!" shows this much longer
    int32_t goal_ms;      // > 0: the goal banner shows this much longer
    int32_t scorer;       // slot of that goal's scorer, -1 unknown
    int32_t on_break;     // 1: the period is over and the host has not yet continued
    // The local player's power-up timers: 0 not running, -1 running for an unknown time.
    int32_t baseball_ms, axe_ms, mirror_ms, network_ms, invisibility_ms;
    int32_t gravity_known; // 1: the two gravity timers below are the host's
    int32_t gravity_left_ms, gravity_right_ms;
    // Between frames: what the filler saw last, to notice changes.
    int32_t seen_phase;
    int32_t seen_goals;
    int32_t seen_clock_ms;
    bool operator==(const OverlayFacts&) const = default;
};

// What one player asks for in one frame, written by exactly one source: this machine's keys and controllers
// (through the binding table), a client's datagram on the host, or a computer player. The match reads these,
// never the keyboard.
struct Command {
    uint8_t bits;      // InputBit
    uint8_t taunt;     // 1: laugh this frame
    uint8_t cont;      // 1: the break's continue (the host's player only)
    uint8_t start;     // 1: start the match once the lobby is ready (the host's player only)
    bool operator==(const Command&) const = default;
};

// This machine's view: upside down while a player of the other team has a running mirror. Decided by the
// match at each frame's start, read by the drawing.
struct ViewState {
    int32_t flipped;
    bool operator==(const ViewState&) const = default;
};

// Everything the match and the links report is made of, in one record: a copy of it is a keyframe, and
// restoring the copy puts the match back exactly as it stood.
struct World {
    Player players[MaxPlayers]{};
    Puck pucks[MaxPucks]{};
    PowerUpSpawner spawner{};
    MatchState match{};
    LinkExtras extras{0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    GameMode mode{};
    LinkStatus link{};
    OverlayFacts facts{};
    int32_t frame_sound = 0;
    uint32_t rand_state = 1;
    MessageRing messages{};
    Outbox outbox{};
    Config config{};
    LobbyStatus lobby_status{};
    Command commands[MaxPlayers]{};
    ViewState view{};
    bool operator==(const World&) const = default;
};

// The one world of this program.
extern World g_world;

// A hash of the match as it stands, the same on every build, path and machine for the same match: players,
// pucks, power-ups, the match record, the extras, the random state, the messages, the outbox, the settings the
// match runs by and the commands. Not in it: this machine's counter reading, its link flags, its overlay facts,
// its lobby note and its view.
uint64_t world_hash(const World& world);
// What a keyframe of the world takes (the outbox's texts aside, which are rarely more than a few).
constexpr size_t WorldBytes = sizeof(World);
// This machine's keys and the lobby's pending click, as the window reported them; only the driver writes it.
extern InputState g_input;

extern const char RoleLabels[8][30];
extern const char InactivePlayerName[16];

inline int team(int code)
{
    return code & 1;
}
inline int role(int code)
{
    return code / 2;
}
inline bool is_keeper(const Player& p)
{
    return role(p.position_code) == RoleKeeper;
}

// A match runs once either link says so; until then every machine shows the lobby.
inline bool match_running()
{
    return g_world.link.host_in_game == 1 || g_world.link.client_in_game == 1;
}

// A nick as a terminated string of at most 15 characters, even when its field has no terminator.
struct NickText {
    char text[sizeof(Player::nick)];
};
NickText nick_text(const Player& player);

int random15();
void player_init(Player& player);
void puck_init(Puck& puck);
// The spawner's first power-up comes this long after the match starts.
constexpr int32_t SpawnerFirstMs = 1000;
// Empties the list (releasing its power-ups) and restarts the countdown at SpawnerFirstMs.
void spawner_init(PowerUpSpawner& spawner);

// Constructs the match records in start-up order: MatchState, the players, the pucks, frame_sound,
// the spawner; also restarts the random generator. The settings and links are constructed by the shell.
void world_reset();
// The host's extras as the client in slot sees them: its own timers and the match's.
void extras_collect(LinkExtras* out, int slot);
// Nothing known yet: no countdown, goal, break or power-up.
void overlay_facts_reset();
