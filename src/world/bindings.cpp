// The binding table's defaults, names and settings values.
#include "world/bindings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <sstream>
#include <vector>

#include "world/world.h"

namespace {

// Holds the default binding table and turns its entries into settings words and back. Reading
// splits a value into words, looks them up by name and replaces an action's places only once the
// whole value has been accepted. Writing compares the places with the defaults and returns an
// empty string when they match, so a settings file need hold only what differs. Keys and
// controller inputs share both paths through two templates and differ in the lookup passed in. The
// name arrays are indexed by action, button or axis number, so their order must follow the enums.
const char* const ActionNames[ActionCount] = {
    "left",   "right", "up",         "down",    "shoot",     "soft",       "swing",
    "taunt",  "continue", "start",   "bots",    "back",      "screenshot", "kick", "menu_up",
    "menu_down", "menu_left", "menu_right", "menu_select", "replay_pause", "replay_step", "replay_back",
    "replay_forward", "replay_slower", "replay_faster", "replay_follow", "replay_next", "replay_previous",
    "chat", "team_chat", "phrase1", "phrase2", "phrase3", "phrase4", "pause",
};

struct KeyName {
    int code;
    const char* name;
};

// Codes the window reports besides the letters, digits and F1-F12 (whose names are worked out).
constexpr KeyName NamedKeys[] = {
    {8, "Backspace"}, {9, "Tab"},     {13, "Enter"},  {16, "Shift"}, {17, "Ctrl"},    {18, "Alt"},
    {27, "Escape"},   {32, "Space"},  {37, "Left"},   {38, "Up"},    {39, "Right"},   {40, "Down"},
    {189, "Minus"},   {190, "Period"},
};

// F1 to F12 are consecutive codes from here, so F12 is 112 + 11 = 123.
constexpr int KeyF1 = 112;

// In the order of the platform's PadButton and PadAxis (gamepad.cpp holds them to it).
const char* const PadButtonNames[] = {
    "a",  "b",          "x",           "y",            "back",          "guide", "start",  "leftstick",
    "rightstick", "leftshoulder", "rightshoulder", "dpup", "dpdown", "dpleft", "dpright",
};
const char* const PadAxisNames[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
constexpr int PadButtons = (int)std::size(PadButtonNames);
constexpr int PadAxes = (int)std::size(PadAxisNames);

constexpr PadSource button(int index)
{
    return {PadSourceKind::Button, (uint8_t)index};
}
// The negative side of an axis, written with a trailing "-": left on leftx, up on lefty.
constexpr PadSource below(int axis)
{
    return {PadSourceKind::AxisBelow, (uint8_t)axis};
}
constexpr PadSource above(int axis)
{
    return {PadSourceKind::AxisAbove, (uint8_t)axis};
}

Bindings make_defaults()
{
    // Zeroed first, so an action without a line below has no key (0) or no controller input (Off),
    // as with ActKick on the controller.
    Bindings b{};
    auto keys = [&](int action, int first, int second = 0) {
        b.keys[action][0] = (uint8_t)first;
        b.keys[action][1] = (uint8_t)second;
    };
    keys(ActLeft, KeyLeft);
    keys(ActRight, KeyRight);
    keys(ActUp, KeyUp);
    keys(ActDown, KeyDown);
    keys(ActShoot, KeyZ);
    keys(ActSoftShot, KeyX);
    keys(ActSwing, KeyC);
    keys(ActTaunt, KeyD);
    keys(ActContinue, KeySpace);
    keys(ActStart, KeyS);
    keys(ActBots, KeyB);
    keys(ActBack, KeyEscape);
    keys(ActScreenshot, KeyF1 + 11);
    keys(ActKick, KeyK);
    keys(ActMenuUp, KeyUp);
    // 9 is Tab. A key may serve several actions, as Down does here and for ActDown, because
    // lookups ask about one action at a time.
    keys(ActMenuDown, KeyDown, 9);
    keys(ActMenuLeft, KeyLeft);
    keys(ActMenuRight, KeyRight);
    keys(ActMenuSelect, 13);
    keys(ActReplayPause, KeySpace);
    keys(ActReplayStep, 190);
    keys(ActReplayBack, KeyLeft);
    keys(ActReplayForward, KeyRight);
    keys(ActReplaySlower, KeyDown);
    keys(ActReplayFaster, KeyUp);
    keys(ActReplayFollow, 'F', 9);
    keys(ActReplayNext, 'N');
    keys(ActReplayPrevious, 'P');
    keys(ActChat, 13);
    keys(ActTeamChat, 'T');
    keys(ActPhrase1, KeyF1);
    keys(ActPhrase2, KeyF1 + 1);
    keys(ActPhrase3, KeyF1 + 2);
    keys(ActPhrase4, KeyF1 + 3);
    keys(ActPause, 'P');
    // The left stick and the d-pad steer (stick y grows downwards); A shoots hard, B soft, X swings, Y taunts.
    enum { A, B, X, Y, Back, Guide, Start, LeftStick, RightStick, LeftShoulder, RightShoulder, Up, Down, Left, Right };
    // Indices into PadAxisNames, as the enum above gives indices into PadButtonNames; reordering
    // either enum would bind the wrong input.
    enum { LeftX, LeftY };
    auto pads = [&](int action, PadSource first, PadSource second = {}) {
        b.pads[action][0] = first;
        b.pads[action][1] = second;
    };
    pads(ActLeft, below(LeftX), button(Left));
    pads(ActRight, above(LeftX), button(Right));
    pads(ActUp, below(LeftY), button(Up));
    pads(ActDown, above(LeftY), button(Down));
    pads(ActShoot, button(A));
    pads(ActSoftShot, button(B));
    pads(ActSwing, button(X));
    pads(ActTaunt, button(Y));
    pads(ActContinue, button(Start));
    pads(ActStart, button(Start));
    pads(ActBack, button(Back));
    pads(ActReplayPause, button(Start), button(A));
    pads(ActReplayStep, button(X));
    pads(ActReplayBack, button(Left));
    pads(ActReplayForward, button(Right));
    pads(ActReplaySlower, button(Down));
    pads(ActReplayFaster, button(Up));
    pads(ActReplayFollow, button(Y));
    pads(ActReplayNext, button(RightShoulder));
    pads(ActReplayPrevious, button(LeftShoulder));
    // The in-match menu: the d-pad moves, A selects.
    pads(ActMenuUp, button(Up));
    pads(ActMenuDown, button(Down));
    pads(ActMenuSelect, button(A));
    return b;
}

// Compares without regard to case. The loop stops at the end of the shorter word, so the last test
// is true only if both ended: "F1" against "F12" leaves '\0' against '2' and fails.
bool same_word(const char* a, const char* b)
{
    for (; *a && *b; a++, b++) {
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
    }
    return *a == *b;
}

std::vector<std::string> words_of(const std::string& value)
{
    std::istringstream in(value);
    std::vector<std::string> words;
    std::string w;
    while (in >> w) words.push_back(w);
    return words;
}

} // namespace

const Bindings& bindings_default()
{
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const Bindings defaults = make_defaults();
    return defaults;
}

const char* action_name(int action)
{
    return action >= 0 && action < ActionCount ? ActionNames[action] : "";
}

// Matches case exactly, unlike the key and controller names.
int action_from_name(const char* word)
{
    for (int a = 0; a < ActionCount; a++) {
        if (strcmp(word, ActionNames[a]) == 0) return a;
    }
    return -1;
}

namespace {

// Names indexed by key code. Letters and digits use their character codes as key codes, and codes
// nobody fills in keep an empty string, which means "no name".
struct KeyNames {
    std::string names[256];
    KeyNames()
    {
        for (int c = 'A'; c <= 'Z'; c++) names[c] = std::string(1, (char)c);
        for (int c = '0'; c <= '9'; c++) names[c] = std::string(1, (char)c);
        for (int n = 1; n <= 12; n++) names[KeyF1 + n - 1] = std::string("F") + std::to_string(n);
        for (const KeyName& k : NamedKeys) names[k.code] = k.name;
    }
};

} // namespace

const char* key_name(int code)
{
    // Static because callers get a pointer into its strings, which must outlive the call.
    static const KeyNames table;
    return code >= 0 && code < 256 ? table.names[code].c_str() : "";
}

int key_from_name(const char* word)
{
    // Starts at 1 because code 0 marks an empty place.
    for (int code = 1; code < 256; code++) {
        const char* name = key_name(code);
        // Without the test for an empty name, an empty word would match the first unnamed code.
        if (name[0] && same_word(name, word)) return code;
    }
    return -1;
}

// Tries the buttons first, then an axis name with its sign: "leftx-" splits into "leftx" and '-',
// giving AxisBelow with index 0. *out is written only on success.
bool pad_source_from_name(const char* word, PadSource* out)
{
    for (int i = 0; i < PadButtons; i++) {
        if (same_word(word, PadButtonNames[i])) {
            *out = button(i);
            return true;
        }
    }
    size_t n = strlen(word);
    // The length test comes first, so word[n - 1] is never read for an empty word, and at least
    // one character is left for the axis name.
    if (n < 2 || (word[n - 1] != '-' && word[n - 1] != '+')) return false;
    std::string axis(word, n - 1);
    for (int i = 0; i < PadAxes; i++) {
        if (same_word(axis.c_str(), PadAxisNames[i])) {
            *out = word[n - 1] == '-' ? below(i) : above(i);
            return true;
        }
    }
    return false;
}

// Gives "" for Off and for an index outside the name tables; write_places skips such a place.
std::string pad_source_name(PadSource s)
{
    switch (s.kind) {
    case PadSourceKind::Button:
        return s.index < PadButtons ? PadButtonNames[s.index] : "";
    case PadSourceKind::AxisBelow:
    case PadSourceKind::AxisAbove:
        if (s.index >= PadAxes) return "";
        return std::string(PadAxisNames[s.index]) + (s.kind == PadSourceKind::AxisBelow ? "-" : "+");
    case PadSourceKind::Off:
        break;
    }
    return "";
}

bool binding_has_key(const Bindings& b, int action, int code)
{
    // Code 0 is refused because it would match the unused second place of nearly every action.
    if (action < 0 || action >= ActionCount || code <= 0) return false;
    for (uint8_t k : b.keys[action]) {
        if (k == code) return true;
    }
    return false;
}

namespace {

// A settings value of one or two names, or "none", into the action's places; parse(word, &place) reads one.
template <typename Place, size_t N, typename Parse>
bool read_places(Place (&places)[N], const std::string& value, Parse parse)
{
    std::vector<std::string> words = words_of(value);
    if (words.empty() || words.size() > N) return false;
    // Filled aside so that an unknown second word leaves the caller's places untouched. It starts
    // empty, so a value with one name also clears the second place: "Tab" for menu_down drops
    // Down.
    Place read[N] = {};
    // "none" counts only alone and in lower case; beside another word it goes to parse, which
    // knows no such name.
    if (!(words.size() == 1 && words[0] == "none")) {
        for (size_t i = 0; i < words.size(); i++) {
            if (!parse(words[i].c_str(), &read[i])) return false;
        }
    }
    std::copy(std::begin(read), std::end(read), std::begin(places));
    return true;
}

// The places as the settings write them: empty while they are the defaults, "none" when nothing is bound.
template <typename Place, size_t N, typename Name>
std::string write_places(const Place (&places)[N], const Place (&defaults)[N], Name name)
{
    // Order counts: the default for menu_down is Down then Tab, so the same two keys swapped are
    // written out as "Tab Down".
    if (std::equal(std::begin(places), std::end(places), std::begin(defaults))) return "";
    std::string out;
    for (const Place& p : places) {
        std::string word = name(p);
        if (word.empty()) continue;
        if (!out.empty()) out += " ";
        out += word;
    }
    // Nothing bound must be written as "none", since an empty result already means the default.
    return out.empty() ? "none" : out;
}

} // namespace

bool bindings_read_keys(Bindings* b, int action, const std::string& value)
{
    // The action indexes the table unchecked, so it must lie in 0..ActionCount - 1. Codes found by
    // name are 1 to 255 and fit the byte.
    return read_places(b->keys[action], value, [](const char* word, uint8_t* key) {
        int code = key_from_name(word);
        if (code < 0) return false;
        *key = (uint8_t)code;
        return true;
    });
}

bool bindings_read_pads(Bindings* b, int action, const std::string& value)
{
    return read_places(b->pads[action], value, pad_source_from_name);
}

std::string bindings_write_keys(const Bindings& b, int action)
{
    return write_places(b.keys[action], bindings_default().keys[action], [](uint8_t k) { return std::string(key_name(k)); });
}

std::string bindings_write_pads(const Bindings& b, int action)
{
    return write_places(b.pads[action], bindings_default().pads[action], pad_source_name);
}
