// Chat lines on the wire and the allowance each person talks within.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/wire.h"
#include "world/chat.h"

namespace {

// Exercises chat at three points: the bytes of one line, the rate at which a person may send, and
// which received lines are on show. The tests share no data; the rate test keeps its own ChatRate,
// while the last one works on the global g_chat and resets it before and after.
TEST(ChatWire, ALineGoesThroughAndOnlyValidLinesAreTaken)
{
    uint8_t b[128];
    int n = chat_encode(b, sizeof b, 3, ChatTeamOnly, "Pass!");
    ChatMsg m;
    ASSERT_EQ(chat_decode(b, n, &m), n);
    EXPECT_EQ(m.slot, 3);
    EXPECT_EQ(m.flags, ChatTeamOnly);
    EXPECT_STREQ(m.text, "Pass!");
    b[n] = 0xAB; // a token after it
    // Four more bytes are offered, yet the result stays n, so a caller can find what follows the
    // line at b + n.
    EXPECT_EQ(chat_decode(b, n + 4, &m), n) << "the token's bytes follow the line";

    const std::string sixty(ChatTextMax, 'x');
    EXPECT_GT(chat_encode(b, sizeof b, 0, 0, sixty.c_str()), 0);
    // Lengths are given explicitly because a plain literal would be cut at its first zero byte,
    // here often the flags.
    const struct {
        const char* why;
        std::string bytes;
    } bad[] = {
        {"empty text", std::string("W\x01\x00\x00", 4)},
        {"no NUL", std::string("W\x01\x00hi", 5)},
        {"slot beyond the records", std::string("W\x10\x00hi\x00", 6)},
        {"unknown flag", std::string("W\x01\x02hi\x00", 6)},
        {"control character", std::string("W\x01\x00h\x07\x00", 6)},
        {"byte above 126", std::string("W\x01\x00h\xC3\x00", 6)},
        {"61 characters", "W\x01" + std::string(1, '\0') + std::string(61, 'x') + std::string(1, '\0')},
        {"another type", std::string("C\x01\x00hi\x00", 6)},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(chat_decode((const uint8_t*)c.bytes.data(), (int)c.bytes.size(), &m), -1) << c.why;
    }
    // Encoding reports refusal as 0, unlike decoding, which reports -1.
    EXPECT_EQ(chat_encode(b, sizeof b, 0, 0, (sixty + "x").c_str()), 0) << "too long to send";
    EXPECT_EQ(chat_encode(b, sizeof b, 0, 0, "tab\there"), 0) << "not printable";
}

TEST(ChatRate, ABurstOfThreeThenOneLineASecond)
{
    // Three lines at 1000 use up the burst. The refused try at 1999 does not delay the refill, so
    // 2000 is taken. By 9000 six seconds have passed, but only three lines are granted, since the
    // allowance is capped.
    ChatRate r{};
    const struct {
        int64_t at;
        bool taken;
    } steps[] = {{1000, true}, {1000, true}, {1000, true}, {1100, false}, {1999, false}, {2000, true},
                 {2000, false}, {3000, true}, {9000, true}, {9000, true}, {9000, true}, {9000, false}};
    for (const auto& s : steps) EXPECT_EQ(chat_rate_take(&r, s.at), s.taken) << "at " << s.at;
}

TEST(ChatLines, MutedSendersAreNotShownAndLinesLastEightSeconds)
{
    g_chat = Chat{};
    // The mask has one bit per sender slot, so this mutes slot 2, Bob below.
    g_chat.muted = 1u << 2;
    g_chat.now_ms = 100;
    chat_add(1, 0, "Ann", "hello");
    chat_add(2, 0, "Bob", "spam");
    const ChatLine* first;
    ASSERT_EQ(chat_shown(&first), 1);
    EXPECT_STREQ(first->text, "hello");
    g_chat.now_ms = 100 + ChatShowMs - 1;
    EXPECT_EQ(chat_shown(&first), 1);
    // The end is exclusive: a line added at 100 still shows at 100 + ChatShowMs - 1 and is gone
    // one millisecond later.
    g_chat.now_ms = 100 + ChatShowMs;
    EXPECT_EQ(chat_shown(&first), 0);
    g_chat = Chat{};
}

} // namespace
