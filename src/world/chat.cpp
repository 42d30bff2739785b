// Chat's lines, mutes, allowance and the typed line.
#include "world/chat.h"

#include <cstring>

#include "world/text.h"

// Keeps all chat state on this machine in one global: the recent lines, and the line being typed.
// Opening a line arms skip_text, which chat_text, chat_key or the end of the frame's events
// clears, so the opening key's own character is not typed. Sending is left to the caller, which
// gets ChatKey::Send.
Chat g_chat;

namespace {

constexpr int KeyBackspace = 8;
constexpr int KeyEnter = 13;
constexpr int KeyEsc = 27;

} // namespace

bool chat_text_valid(const char* text, int len)
{
    if (len < 1 || len > ChatTextMax) return false;
    for (int i = 0; i < len; i++) {
        if (text[i] < 32 || text[i] > 126) return false;
    }
    return true;
}

bool chat_rate_take(ChatRate* rate, int64_t now_ms)
{
    if (!rate->started) *rate = ChatRate{1, ChatBurst, now_ms};
    // Steps by whole intervals and keeps the remainder: three lines at 0, 100 and 200 ms spend the
    // burst, 300 is refused, and 1000 gives one back.
    while (rate->left < ChatBurst && now_ms - rate->refill_ms >= ChatRefillMs) {
        rate->left++;
        rate->refill_ms += ChatRefillMs;
    }
    // While the allowance is full the clock restarts, so quiet time earns no extra lines.
    if (rate->left >= ChatBurst) rate->refill_ms = now_ms;
    if (rate->left <= 0) return false;
    rate->left--;
    return true;
}

void chat_add(int from, int flags, const char* nick, const char* text)
{
    // Senders outside 0..31 have no mute bit and are always added.
    if (from >= 0 && from < 32 && (g_chat.muted >> from & 1)) return;
    if (g_chat.count == ChatLinesKept) {
        memmove(&g_chat.lines[0], &g_chat.lines[1], sizeof(ChatLine) * (ChatLinesKept - 1));
        g_chat.count--;
    }
    ChatLine& l = g_chat.lines[g_chat.count++];
    g_chat.added++;
    l.from = from;
    l.flags = flags;
    l.at_ms = g_chat.now_ms;
    text_copy(l.nick, nick);
    text_copy(l.text, text);
}

// Lines are stored oldest first, so the scan stops at the first young one. When it returns 0,
// *first must not be read.
int chat_shown(const ChatLine** first)
{
    int i = 0;
    while (i < g_chat.count && g_chat.now_ms - g_chat.lines[i].at_ms >= ChatShowMs) i++;
    *first = &g_chat.lines[i];
    return g_chat.count - i;
}

void chat_open(int flags, char opener)
{
    g_chat.typing = 1;
    g_chat.typing_flags = flags;
    g_chat.typed[0] = '\0';
    g_chat.skip_text = opener;
    g_chat.held_back = 0;
}

void chat_close()
{
    g_chat.typing = 0;
    g_chat.held_back = 0;
    g_chat.typed[0] = '\0';
    g_chat.skip_text = 0;
}

ChatKey chat_key(int code)
{
    g_chat.skip_text = 0;
    if (code == KeyEnter) return ChatKey::Send;
    if (code == KeyEsc) return ChatKey::Cancel;
    size_t n = strlen(g_chat.typed);
    if (code == KeyBackspace) {
        if (n > 0) g_chat.typed[n - 1] = '\0';
        return ChatKey::Typed;
    }
    return ChatKey::None;
}

void chat_text(char c)
{
    if (!g_chat.typing || c < 32 || c > 126) return;
    const char skip = g_chat.skip_text;
    g_chat.skip_text = 0;
    // Opener 'T' (84) drops 'T' or 84 - 65 + 97 = 116, 't'.
    if (skip != 0 && (c == skip || c == skip - 'A' + 'a')) return;
    size_t n = strlen(g_chat.typed);
    if (n >= (size_t)ChatTextMax) return;
    g_chat.typed[n] = c;
    g_chat.typed[n + 1] = '\0';
}

void chat_events_done()
{
    g_chat.skip_text = 0;
}
