// Chat between our host and our clients: the lines shown (each for 8 s), the line being typed, the mutes, and
// the rate a person may talk at. The core's message list is not used, so classic pictures stay the core's.
#pragma once

#include <cstdint>

constexpr int ChatTextMax = 60;    // printable ASCII characters in one line
constexpr int ChatLinesKept = 6;   // the newest lines shown
constexpr int64_t ChatShowMs = 8000;
// One line a second per person, with a burst of three.
constexpr int ChatBurst = 3;
constexpr int64_t ChatRefillMs = 1000;
constexpr uint8_t ChatTeamOnly = 1; // the flag of a line for the sender's own team

struct ChatLine {
    int32_t from;  // the sender's slot
    int32_t flags; // ChatTeamOnly
    int64_t at_ms; // when it came, on g_chat.now_ms
    char nick[16];
    char text[ChatTextMax + 1];
};

// The allowance of one sender: ChatBurst lines, one more back each ChatRefillMs.
struct ChatRate {
    int32_t started;
    int32_t left;
    int64_t refill_ms;
};

struct Chat {
    int64_t now_ms;  // this machine's clock for the lines' ages, set each frame by the driver
    int32_t count;   // lines in `lines`, newest last
    ChatLine lines[ChatLinesKept];
    uint32_t muted;  // bit s: lines from slot s are not shown on this machine
    int32_t typing;  // the line is open: every key types into it
    int32_t typing_flags;
    char typed[ChatTextMax + 1];
    ChatRate own_rate; // this machine's person's allowance, so no line is typed only to be dropped
    char skip_text;    // the character of the key that opened the line, not to be typed into it
    int32_t held_back; // the open line was sent too fast and waits for Enter again
    uint32_t added;    // lines added since the start, for tools that report each once
};
extern Chat g_chat;

// Whether a line is made only of printable ASCII, 1..ChatTextMax characters.
bool chat_text_valid(const char* text, int len);
// Takes one line of the allowance; false when it is spent.
bool chat_rate_take(ChatRate* rate, int64_t now_ms);
// Adds a line heard or said (unless its sender is muted here), dropping the oldest beyond ChatLinesKept.
void chat_add(int from, int flags, const char* nick, const char* text);
// The lines younger than ChatShowMs, oldest first; n of them.
int chat_shown(const ChatLine** first);

// The quick phrases, in the order of the actions phrase1..phrase4.
constexpr char ChatPhrases[4][12] = {"Pass!", "Shoot!", "Nice one!", "Defend!"};

enum class ChatKey { None, Typed, Send, Cancel };
// Opens the line (flags: ChatTeamOnly for the team's line); opener is the key that opened it ('T'), whose
// character the same frame's text brings.
void chat_open(int flags, char opener = 0);
void chat_close();
// One key press while the line is open: Backspace, Enter (Send) or Esc (Cancel). Characters come as text
// (chat_text), as the keyboard's layout makes them, so '/' and ',' type on every layout.
ChatKey chat_key(int code);
// One printable character typed; the first one after the line was opened by its key (T's 't') is dropped.
void chat_text(char c);
// The end of a frame's events: the opening key's character comes in the same frame or not at all.
void chat_events_done();
