// Announcements kept for the message list.
#include "world/messages.h"

#include <cstdint>

#include "world/outbox.h"
#include "world/text.h"
#include "world/world.h"

// Keeps recent announcements in a ring of eight slots in g_world, the newest text replacing the
// oldest, and queues each announced text in the outbox as well.
void (*g_announce_observer)(const char* text);

void message_add(const char* text)
{
    text_copy(g_world.messages.text[g_world.messages.next], text);
    g_world.messages.life_ms[g_world.messages.next] = MessageLifeMs;
    g_world.messages.next++;
    if (g_world.messages.next == MessageSlots) g_world.messages.next = 0;
}

void messages_age(int frame_ms)
{
    for (int32_t& life : g_world.messages.life_ms) {
        // In 64 bits: a life from a damaged file cannot wrap round.
        const int64_t left = (int64_t)life - frame_ms;
        // A life of 10 less a 16 ms frame is -6, stored as 0; the upper clamp matters when
        // frame_ms is negative.
        life = left < 0 ? 0 : left > INT32_MAX ? INT32_MAX : (int32_t)left;
    }
}

void messages_reset()
{
    g_world.messages.next = 0;
    for (int32_t& life : g_world.messages.life_ms) life = 0;
}

void announce(const char* text)
{
    if (g_announce_observer) g_announce_observer(text);
    g_world.outbox.texts.emplace_back(text);
    message_add(text);
}
