// The message ring: order, overwrite, aging, bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "world/messages.h"
#include "world/world.h"

namespace {

TEST(MessageRing, TenAnnouncementsKeepTheLastEight)
{
    messages_reset();
    for (int i = 0; i < 10; i++) message_add(("text " + std::to_string(i)).c_str());
    EXPECT_EQ(g_world.messages.next, 2);
    // Oldest first, read from next onwards.
    for (int k = 0; k < MessageSlots; k++) {
        EXPECT_EQ(g_world.messages.text[(g_world.messages.next + k) % MessageSlots], "text " + std::to_string(k + 2));
        EXPECT_EQ(g_world.messages.life_ms[k], 10000);
    }
}

TEST(MessageRing, AgingFloorsAtZero)
{
    messages_reset();
    message_add("a");
    message_add("b");
    g_world.messages.life_ms[0] = 30;
    messages_age(100);
    EXPECT_EQ(g_world.messages.life_ms[0], 0);
    EXPECT_EQ(g_world.messages.life_ms[1], 10000 - 100);
    EXPECT_EQ(g_world.messages.life_ms[2], 0);
}

TEST(MessageRing, LongTextIsCutTo199Characters)
{
    messages_reset();
    std::string text(500, 'x');
    message_add(text.c_str());
    EXPECT_EQ(std::string(g_world.messages.text[0]), std::string(199, 'x'));
}

TEST(Announce, AddsToTheOwnRingAndReachesTheObserverInOrder)
{
    messages_reset();
    static std::vector<std::string> seen;
    seen.clear();
    g_announce_observer = [](const char* t) { seen.emplace_back(t); };
    announce("first");
    announce("second");
    g_announce_observer = nullptr;
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_STREQ(g_world.messages.text[0], "first");
    EXPECT_STREQ(g_world.messages.text[1], "second");
    EXPECT_EQ(g_world.messages.next, 2);
}

} // namespace
