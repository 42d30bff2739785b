// The message ring: the last eight announcements, each shown for ten seconds of frames.
#pragma once

#include <cstdint>

constexpr int MessageSlots = 8;
constexpr int MessageTextSize = 200;
constexpr int MessageLifeMs = 10000;

struct MessageRing {
    int32_t next;
    int32_t life_ms[MessageSlots];
    char text[MessageSlots][MessageTextSize];
    bool operator==(const MessageRing&) const = default;
};


void message_add(const char* text);
// Every life minus frame_ms, floored at 0.
void messages_age(int frame_ms);
void messages_reset();
// Host only: adds the text to the own ring at once and leaves it in the outbox for every client.
void announce(const char* text);
// Called with every announced text when set; the trace tool lists a frame's announcements with it.
extern void (*g_announce_observer)(const char* text);
