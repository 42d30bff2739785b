// The binding table: which keys and controller inputs ask for which action. Data with the game's defaults,
// changed by the settings keys `bind_ACTION KEY [KEY]` and `pad_ACTION SOURCE [SOURCE]`.
#pragma once

#include <cstdint>
#include <string>

// Actions, in the order of the input bits first (an action below ActTaunt is the input bit 1 << action).
enum Action : int {
    ActLeft,
    ActRight,
    ActUp,
    ActDown,
    ActShoot,
    ActSoftShot,
    ActSwing,
    ActTaunt,
    ActContinue, // the break's SPACE: the host's player continues the match
    ActStart,    // S in the host's lobby
    ActBots,     // B in the host's lobby: the computer players' level
    ActBack,     // Esc: leave the lobby, leave the start screen
    ActScreenshot,
    ActKick,     // K in the host's lobby: with a click on a row, remove its player
    ActMenuUp,
    ActMenuDown,
    ActMenuLeft,
    ActMenuRight,
    ActMenuSelect,
    // The replay viewer's.
    ActReplayPause,
    ActReplayStep,     // one frame on while paused
    ActReplayBack,     // 5 s back
    ActReplayForward,  // 5 s on
    ActReplaySlower,
    ActReplayFaster,
    ActReplayFollow,   // the next player, then the puck
    ActReplayNext,     // the next goal or period start
    ActReplayPrevious, // the one before
    // Chat's.
    ActChat,     // Enter in the lobby and the match: a chat line to everybody
    ActTeamChat, // T: a chat line to the own team
    ActPhrase1,  // F1..F4: the quick phrases
    ActPhrase2,
    ActPhrase3,
    ActPhrase4,
    ActPause,    // P: the host pauses the match, and starts it again after 3-2-1
    ActionCount,
};
static_assert(ActionCount <= 64, "a controller keeps its pressed actions in 64 bits");
constexpr int InputActionCount = ActTaunt; // the seven input bits

constexpr int KeysPerAction = 2;
constexpr int PadSourcesPerAction = 2;

// A controller input: a button, or a stick or trigger pushed one way past the dead zone.
enum class PadSourceKind : uint8_t { Off, Button, AxisBelow, AxisAbove };
struct PadSource {
    PadSourceKind kind;
    uint8_t index; // a PadButton or PadAxis of the platform
    bool operator==(const PadSource&) const = default;
};

struct Bindings {
    uint8_t keys[ActionCount][KeysPerAction]; // virtual-key codes, 0 for none
    PadSource pads[ActionCount][PadSourcesPerAction];
    bool operator==(const Bindings&) const = default;
};

// Today's keys: arrows steer, Z shoots hard, X soft, C swings, D taunts, SPACE continues, S starts, B steps
// the computer players, Esc goes back, F12 saves a screenshot; the controller's left stick and d-pad steer,
// A, B, X and Y shoot, pass, swing and taunt, Start starts and continues, Back goes back.
const Bindings& bindings_default();

// The action's word in the settings ("left", "soft", "menu_up"...), and the action a word names, or -1.
const char* action_name(int action);
int action_from_name(const char* word);

// Key names as the settings write them ("Left", "A", "F12", "Space"), case ignored when read; -1: unknown.
int key_from_name(const char* word);
// "" for a code without a name.
const char* key_name(int code);

// Controller inputs as the settings write them: button names ("a", "start", "dpleft"...), axes with their
// sign ("leftx-", "lefty+", "righttrigger+").
bool pad_source_from_name(const char* word, PadSource* out);
std::string pad_source_name(PadSource source);

// Whether the key is bound to the action.
bool binding_has_key(const Bindings& b, int action, int code);

// A settings value: one or two names, or "none". False (and *b unchanged) when a name is unknown.
bool bindings_read_keys(Bindings* b, int action, const std::string& value);
bool bindings_read_pads(Bindings* b, int action, const std::string& value);
// The value as the settings hold it; empty while the action has its default.
std::string bindings_write_keys(const Bindings& b, int action);
std::string bindings_write_pads(const Bindings& b, int action);
