// Announcements kept for the message list.
#include "world/messages.h"

#include "world/outbox.h"
#include "world/text.h"

// Keeps announcements in a ring of slots, each with its remaining life in milliseconds; once the
// ring has wrapped, a new text replaces the oldest.
MessageRing g_messages;
void (*g_announce_observer)(const char* text);

void message_add(const char* text)
{
    text_copy(g_messages.text[g_messages.next], text);
    g_messages.life_ms[g_messages.next] = MessageLifeMs;
    g_messages.next++;
    if (g_messages.next == MessageSlots) g_messages.next = 0;
}

void messages_age(int frame_ms)
{
    for (int32_t& life : g_messages.life_ms) {
        life -= frame_ms;
        if (life < 0) life = 0;
    }
}

void messages_reset()
{
    g_messages.next = 0;
    for (int32_t& life : g_messages.life_ms) life = 0;
}

// Goes to the observer if one is set, then the outbox, then the local list; message_add alone
// fills just the local list.
void announce(const char* text)
{
    if (g_announce_observer) g_announce_observer(text);
    g_outbox.texts.emplace_back(text);
    message_add(text);
}
