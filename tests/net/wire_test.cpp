// The message encodings: field edge values, every message round trip, and malformed input dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "net/wire.h"
#include "world/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The length is passed in because the cases need bytes strlen would miss: bytes_of("ca b c", 7)
// takes the six characters and the literal's own NUL, and with 6 the NUL is left off. The count
// must not go past that NUL.
Bytes bytes_of(const char* s, size_t n)
{
    return Bytes((const uint8_t*)s, (const uint8_t*)s + n);
}

// Fields are written low byte first: 2047.9 becomes 2047, which is 0x07FF, so 0xFF goes before
// 0x07. 65541 is 0x10005 and loses its top bit, which leaves 5. 40000 is 0x9C40, or -25536 as a
// signed 16-bit number, hence the zero.
TEST(WireFields, CoordinatesTruncateTowardZeroAndClampNegativesToZero)
{
    struct Case {
        double value;
        uint8_t lo, hi;
        int32_t read;
    } cases[] = {
        {-0.7, 0, 0, 0},    {2047.9, 0xFF, 0x07, 2047},   {0.0, 0, 0, 0},
        {-300.0, 0, 0, 0},  {32767.0, 0xFF, 0x7F, 32767}, {65536.0 + 5, 5, 0, 5}, // only the low 16 bits travel
        {40000.0, 0, 0, 0}, // whose signed reading is negative, so put_i16 sends 0
    };
    for (const Case& c : cases) {
        uint8_t out[2];
        put_i16(out, coordinate_to_wire(c.value));
        EXPECT_EQ(out[0], c.lo) << c.value;
        EXPECT_EQ(out[1], c.hi) << c.value;
        EXPECT_EQ(get_i16(out), c.read) << c.value;
    }
}

// The negative input is written by hand because put_i16 sends 0 for negatives and could not
// produce it. 0xFF as the high byte counts as -1, so the value is -256 + 16 = -240. The other way,
// 300 is 1 * 256 + 44.
TEST(WireFields, I16ReadsTheHighByteSigned)
{
    const uint8_t in[2] = {0x10, 0xFF};
    EXPECT_EQ(get_i16(in), 0x10 - 256);
    uint8_t out[2];
    put_i16(out, 300);
    EXPECT_EQ(out[0], 44);
    EXPECT_EQ(out[1], 1);
}

// One step of the byte is 6.2832 / 256 = 0.02454375 radians, and the step count is truncated
// toward zero. -1.0 is -40.7 steps, sent as -40 (0xD8) and read as -0.98175. 7.0 is 285 steps,
// less a whole turn of 256 is 29. The byte is read signed, so half a turn, 128, comes back as
// -3.1416.
TEST(WireFields, AngleBytesWrapWholeTurns)
{
    struct Case {
        double heading;
        uint8_t byte;
        double read;
    } cases[] = {
        {-1.0, 0xD8, -0.98175},
        {7.0, 29, 0.71176875},
        {0.0, 0, 0.0},
        {3.1416, 128, -3.1416},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(angle_to_byte(c.heading), c.byte) << c.heading;
        EXPECT_DOUBLE_EQ(angle_from_byte(c.byte), c.read) << c.heading;
    }
}

// Converting a double that an int cannot hold is undefined in C++, so wire_trunc must give a fixed
// answer: INT32_MIN, for huge positive values too. Its low 16 bits are zero, and so are its low 8,
// which agrees with the 0 expected for the coordinate and the angle.
TEST(WireFields, NonFiniteRealsDoNotTrap)
{
    EXPECT_EQ(wire_trunc(1e300), INT32_MIN);
    EXPECT_EQ(wire_trunc(-1e300), INT32_MIN);
    EXPECT_EQ(wire_trunc(std::numeric_limits<double>::quiet_NaN()), INT32_MIN);
    EXPECT_EQ(coordinate_to_wire(1e300), 0);
    EXPECT_EQ(angle_to_byte(std::numeric_limits<double>::infinity()), 0);
}

// 1200000 ms is 1200 s, or 0x04B0, sent low byte first. The milliseconds are dropped, not rounded,
// so a reader's clock can be up to 999 ms behind: 59999 comes back as 59000. Negative clocks are
// sent as 0 and do not wrap to a large value.
TEST(WireFields, ClockTravelsInWholeSeconds)
{
    struct Case {
        int32_t clock;
        uint8_t b0, b1;
        int32_t read;
    } cases[] = {
        {1200000, 0xB0, 0x04, 1200000},
        {59999, 59, 0, 59000},
        {999, 0, 0, 0},
        {-1, 0, 0, 0}, // a goal in the clock's last millisecond leaves it below zero
        {-1000000, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t out[2];
        clock_to_wire(out, c.clock);
        EXPECT_EQ(out[0], c.b0) << c.clock;
        EXPECT_EQ(out[1], c.b1) << c.clock;
        EXPECT_EQ(clock_from_wire(out), c.read) << c.clock;
    }
}

TEST(WireFields, HealthAndSwingBytes)
{
    // Health travels in steps of 40 as a signed byte, truncated toward zero. 2000 / 40 is 50;
    // -5000 / 40 is -125, which is 0x83. So -39 reads back as 0 while -40 survives, and 79 falls
    // to 40.
    struct Health {
        int32_t health;
        uint8_t byte;
        int32_t read;
    } healths[] = {{2000, 50, 2000}, {-5000, 0x83, -5000}, {-39, 0, 0}, {-40, 0xFF, -40}, {79, 1, 40}};
    for (const Health& h : healths) {
        EXPECT_EQ(health_to_byte(h.health), h.byte) << h.health;
        EXPECT_EQ(health_from_byte(h.byte), h.read) << h.health;
    }
    // The byte is the timer less 350, held at 0 from below, and the reader adds 350 again. 600
    // gives 250, and 605 gives 255, the most a byte holds. A timer of 0 and one of 350 look the
    // same on the wire, and both read back as 350.
    struct Swing {
        int32_t timer;
        uint8_t byte;
        int32_t read;
    } swings[] = {{600, 250, 600}, {350, 0, 350}, {0, 0, 350}, {351, 1, 351}, {605, 255, 605}};
    for (const Swing& s : swings) {
        EXPECT_EQ(swing_to_byte(s.timer), s.byte) << s.timer;
        EXPECT_EQ(swing_from_byte(s.byte), s.read) << s.timer;
    }
}

// A small world of four players to encode from.
struct WireWorld : ::testing::Test {
    Player players[MaxPlayers];
    Puck puck;
    MatchState match;
    PowerUpList power_ups;
    uint8_t buf[ClientBufferSize];

    // Google Test builds a new fixture for each test and runs this first, so a test may change the
    // world without touching the next one. The values are picked to lose something on the wire:
    // fractions in the coordinates, a clock with odd milliseconds, and a health below zero.
    void SetUp() override
    {
        memset(players, 0, sizeof players);
        memset(&puck, 0, sizeof puck);
        memset(&match, 0, sizeof match);
        const char* nicks[4] = {"Host", "Ann", "Bo", "Cy"};
        for (int i = 0; i < 4; i++) {
            snprintf(players[i].name_a, sizeof players[i].name_a, "First%d", i);
            snprintf(players[i].name_b, sizeof players[i].name_b, "Last%d", i);
            snprintf(players[i].nick, sizeof players[i].nick, "%s", nicks[i]);
            // Gives the codes -1, 2, 5 and 8. Slot 0 thereby covers the negative code, which the
            // lobby lists carry as 0xFF.
            players[i].position_code = i * 3 - 1;
            players[i].x = 100.5 + i;
            players[i].y = 900.9 - i;
            players[i].heading = -1.0 + i;
            players[i].stride_phase = 12.8 * i;
            // Gives 2000, 1300, 600 and -100. Two of them do not divide by 40, so they come back
            // changed: 1300 as 1280 and -100 as -80.
            players[i].health = 2000 - 700 * i;
        }
        puck.x = 1024.4;
        puck.y = 512.6;
        match.blue_goals = 3;
        match.red_goals = 7;
        match.clock_ms = 754321;
        match.period = 2;
        match.mirror_flags = 2;
        match.network_flags = 1;
    }

    // Encodes the world as it stands into buf, with sound 11, and returns the length. Tests change
    // the members first and then call it. Players from index 4 on are all zero unless a test fills
    // them, and n must stay within MaxPlayers.
    int snapshot(int n = 4) { return snapshot_encode(buf, sizeof buf, players, n, puck, 11, match, power_ups); }
};

TEST_F(WireWorld, QuietSnapshotIsHeaderPlayersAndTerminators)
{
    int len = snapshot();
    // type, 4 players, puck, sound, scores, clock, period, count 0, 0xFF, three flags
    ASSERT_EQ(len, 1 + 7 * 4 + 4 + 1 + 2 + 2 + 1 + 1 + 1 + 3);
    EXPECT_EQ(buf[1 + 28 + 4 + 1 + 2 + 2 + 1], 0);                // no power-ups
    EXPECT_EQ(buf[1 + 28 + 4 + 1 + 2 + 2 + 1 + 1], WireEventEnd); // the event list follows at once
    EXPECT_EQ(buf[len - 1], 0);                                   // no blood: ends after the flags

    SnapshotMsg s;
    ASSERT_TRUE(snapshot_decode(buf, len, 4, &s));
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s.players[i].x, 100 + i);
        EXPECT_EQ(s.players[i].y, 900 - i);
        // The expected value goes through the same byte conversions as the message, because
        // heading and health do not survive exactly. The WireFields tests pin those conversions to
        // fixed numbers, so this one checks that the right field reaches the right player.
        EXPECT_DOUBLE_EQ(s.players[i].heading, angle_from_byte(angle_to_byte(players[i].heading)));
        EXPECT_EQ(s.players[i].stride_phase, (int8_t)(int)(12.8 * i));
        EXPECT_EQ(s.players[i].health, health_from_byte(health_to_byte(players[i].health)));
        EXPECT_EQ(s.events[i].baseball + s.events[i].axe + s.events[i].invisible, 0);
    }
    EXPECT_EQ(s.puck_x, 1024);
    EXPECT_EQ(s.puck_y, 512);
    EXPECT_EQ(s.sound, 11);
    EXPECT_EQ(s.blue_goals, 3);
    EXPECT_EQ(s.red_goals, 7);
    // 754321 ms was sent as 754 whole seconds.
    EXPECT_EQ(s.clock_ms, 754000);
    EXPECT_EQ(s.period, 2);
    EXPECT_EQ(s.power_up_count, 0);
    EXPECT_EQ(s.mirror_flags, 2);
    EXPECT_EQ(s.network_flags, 1);
    EXPECT_EQ(s.blood_pending, 0);
}

TEST_F(WireWorld, BusiestSnapshotFitsItsBound)
{
    // A running timer adds an event to the message, so all three are set for all the players to
    // make the list as long as it gets. The swing of 351 is sent as 1, which tells it from the 350
    // that a zero byte would give.
    for (int i = 0; i < MaxPlayers; i++) {
        players[i].baseball_ms = players[i].axe_ms = players[i].invisibility_ms = 5;
        players[i].baseball_swing_ms = 600;
        players[i].axe_swing_ms = 351;
    }
    for (int i = 0; i < MaxPowerUps; i++) {
        power_ups.items[i] = PowerUp{100 * i, 50 + i, (uint8_t)i};
    }
    power_ups.count = MaxPowerUps;
    match.blood_pending = 1;
    match.blood_x = 1500;
    match.blood_y = -3;
    match.blood_angle = 7.0;
    int len = snapshot(MaxPlayers);
    // Equality matters here: a looser SnapshotMax would still hold the message but would make the
    // size sums built on it wrong, and a tighter one would make the encoder refuse a full match.
    EXPECT_EQ(len, SnapshotMax);

    SnapshotMsg s;
    ASSERT_TRUE(snapshot_decode(buf, len, MaxPlayers, &s));
    ASSERT_EQ(s.power_up_count, 4);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s.power_ups[i].x, 100 * i);
        EXPECT_EQ(s.power_ups[i].y, 50 + i);
        EXPECT_EQ(s.power_ups[i].kind, i);
    }
    for (int i = 0; i < MaxPlayers; i++) {
        EXPECT_EQ(s.events[i].baseball, 1);
        EXPECT_EQ(s.events[i].baseball_swing_ms, 600);
        EXPECT_EQ(s.events[i].axe_swing_ms, 351);
        EXPECT_EQ(s.events[i].invisible, 1);
    }
    EXPECT_EQ(s.blood_pending, 1);
    EXPECT_EQ(s.blood_x, 1500);
    // -3 was clamped to 0 on the way out, as for the other coordinates. The angle of 7.0 lost a
    // whole turn and came back as 29 steps.
    EXPECT_EQ(s.blood_y, 0);
    EXPECT_DOUBLE_EQ(s.blood_angle, 0.71176875);

    // The host's buffer always has room; a smaller one refuses the message rather than cut it.
    EXPECT_EQ(snapshot_encode(buf, SnapshotMax - 1, players, MaxPlayers, puck, 0, match, power_ups), 0);
}

TEST_F(WireWorld, EveryPrefixOfASnapshotIsDropped)
{
    // An event, a power-up and a blood decal are all present, so the cuts below also fall inside
    // each of the parts whose length varies.
    players[2].axe_ms = 1;
    players[2].axe_swing_ms = 400;
    power_ups.items[0] = PowerUp{10, 20, PowerUpMirror};
    power_ups.count = 1;
    match.blood_pending = 1;
    int len = snapshot();
    SnapshotMsg s;
    ASSERT_TRUE(snapshot_decode(buf, len, 4, &s));
    // The bytes after the cut are still in buf and still correct, so a decoder that looked past
    // the length it was given would succeed and be caught here.
    for (int cut = 0; cut < len; cut++) EXPECT_FALSE(snapshot_decode(buf, cut, 4, &s)) << cut;
    // A snapshot read with more players than it carries runs short too.
    EXPECT_FALSE(snapshot_decode(buf, len, 5, &s));
    // The player count is the caller's, not the message's, so the decoder has to check it as well:
    // 17 is more than its 16 records, and -1 is no count.
    EXPECT_FALSE(snapshot_decode(buf, len, 17, &s));
    EXPECT_FALSE(snapshot_decode(buf, len, -1, &s));
}

// A hand-made snapshot of two players whose tail (from the power-up count on) the case gives.
Bytes two_player_snapshot(const Bytes& tail)
{
    Bytes b = {'s'};
    // 24 zero bytes stand for two players of seven bytes, the puck, sound, scores, clock and
    // period. With the type byte in front, the tail starts at offset 25.
    for (int i = 0; i < 2 * 7 + 4 + 1 + 2 + 2 + 1; i++) b.push_back(0);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(WireSnapshot, EventsAndCountsAreCheckedAgainstTheRecords)
{
    // A tail is the power-up count, five bytes for each power-up (x, y, kind), events of three
    // bytes (slot, value, code) up to 0xFF, and then three flags. Slot 15 passes with two players
    // because there are 16 records to write to; 16 would fall outside them. The slot is checked
    // just for codes the decoder knows, so code 3 passes even with slot 0x90. A blood flag of 1
    // needs a decal after it, and two bytes are too few.
    struct Case {
        const char* name;
        Bytes tail;
        bool ok;
    } cases[] = {
        {"plain", {0, 0xFF, 0, 0, 0}, true},
        {"power-up count 5", {5, 0xFF, 0, 0, 0}, false},
        {"power-up count negative", {0x80, 0xFF, 0, 0, 0}, false},
        {"power-up kind 7", {1, 1, 0, 1, 0, 7, 0xFF, 0, 0, 0}, false},
        {"event for slot 1", {0, 1, 250, 1, 0xFF, 0, 0, 0}, true},
        {"event for a slot beyond the players", {0, 15, 250, 1, 0xFF, 0, 0, 0}, true},
        {"event slot beyond the records", {0, 16, 250, 1, 0xFF, 0, 0, 0}, false},
        {"event slot negative", {0, 0x80, 250, 2, 0xFF, 0, 0, 0}, false},
        {"unknown code passed over whatever its slot", {0, 0x90, 1, 3, 0xFF, 0, 0, 0}, true},
        {"event list never ends", {0, 1, 250, 1, 1, 250}, false},
        {"no flags", {0, 0xFF}, false},
        {"blood without its decal", {0, 0xFF, 0, 0, 1, 5, 0}, false},
        {"trailing bytes are ignored", {0, 0xFF, 0, 0, 0, 9, 9, 9}, true},
    };
    for (const Case& c : cases) {
        Bytes b = two_player_snapshot(c.tail);
        SnapshotMsg s;
        EXPECT_EQ(snapshot_decode(b.data(), (int)b.size(), 2, &s), c.ok) << c.name;
    }
}

TEST(WireSnapshot, LaterEventsOfACodeWinAndOthersArePassedOver)
{
    // Read in threes after the count of 0: slot 1 gets code 1 with byte 10 (a swing of 360), then
    // the unknown code 3, then code 1 again with byte 250, which replaces 360 with 600. Slot 0
    // gets code 6, invisibility.
    Bytes b = two_player_snapshot({0, 1, 10, 1, 1, 99, 3, 1, 250, 1, 0, 0, 6, 0xFF, 0, 0, 0});
    SnapshotMsg s;
    ASSERT_TRUE(snapshot_decode(b.data(), (int)b.size(), 2, &s));
    EXPECT_EQ(s.events[1].baseball, 1);
    EXPECT_EQ(s.events[1].baseball_swing_ms, 600);
    EXPECT_EQ(s.events[1].axe, 0);
    // -1 marks a swing no event has set. It cannot be mistaken for a received one, since a
    // received swing is at least 350.
    EXPECT_EQ(s.events[1].axe_swing_ms, -1);
    EXPECT_EQ(s.events[0].invisible, 1);
    EXPECT_EQ(s.events[0].baseball, 0);
}

TEST_F(WireWorld, LobbyListsRoundTrip)
{
    int len = lobby_list_encode(buf, sizeof buf, 4, 6, players);
    // Type, count and maximum, then the four codes, then three NUL-ended names for each player.
    // Slot 0 takes 7 + 6 + 5 for "First0", "Last0" and "Host". The names therefore begin at offset
    // 7.
    ASSERT_EQ(len, 3 + 4 + (7 + 6 + 5) + (7 + 6 + 4) + (7 + 6 + 3) + (7 + 6 + 3));
    EXPECT_EQ(buf[0], 'p');
    EXPECT_EQ(buf[1], 4);
    EXPECT_EQ(buf[2], 6);
    EXPECT_EQ(buf[3], 0xFF); // slot 0's -1
    EXPECT_EQ(std::string((const char*)buf + 7), "First0");
    LobbyListMsg m;
    ASSERT_TRUE(lobby_list_decode(buf, len, &m));
    EXPECT_EQ(m.count, 4);
    EXPECT_EQ(m.max_players, 6);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(m.position_code[i], players[i].position_code);
        EXPECT_STREQ(m.names[i].name_a, players[i].name_a);
        EXPECT_STREQ(m.names[i].name_b, players[i].name_b);
        EXPECT_STREQ(m.names[i].nick, players[i].nick);
    }
    for (int cut = 0; cut < len; cut++) EXPECT_FALSE(lobby_list_decode(buf, cut, &m)) << cut;
}

TEST_F(WireWorld, SlotAndPositionListsRoundTrip)
{
    int len = slot_list_encode(buf, sizeof buf, 4, 3, players);
    // The same names as in the lobby list but without the codes, and the third byte is the
    // receiver's own slot instead of the maximum.
    ASSERT_EQ(len, 3 + 18 + 17 + 16 + 16);
    SlotListMsg sl;
    ASSERT_TRUE(slot_list_decode(buf, len, &sl));
    EXPECT_EQ(sl.count, 4);
    EXPECT_EQ(sl.slot, 3);
    EXPECT_STREQ(sl.names[3].nick, "Cy");
    for (int cut = 0; cut < len; cut++) EXPECT_FALSE(slot_list_decode(buf, cut, &sl)) << cut;

    len = position_list_encode(buf, sizeof buf, 4, players);
    ASSERT_EQ(len, 6);
    PositionListMsg pl;
    ASSERT_TRUE(position_list_decode(buf, len, &pl));
    EXPECT_EQ(pl.count, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(pl.position_code[i], players[i].position_code);
    for (int cut = 0; cut < len; cut++) EXPECT_FALSE(position_list_decode(buf, cut, &pl)) << cut;
}

TEST(WireLobby, ListsBeyondTheRecordsAreDropped)
{
    // An empty name is a lone NUL, so a player without names takes three zero bytes. Codes run
    // from 0 to 15, with 0xFF (-1) for none: 16 and 0xFE are refused. In a slot list the slot must
    // be at least 1 and below the count, so with two players just slot 1 passes.
    struct Case {
        const char* name;
        Bytes b;
        bool ok;
    } cases[] = {
        {"lobby of one", {'p', 1, 1, 4, 'a', 0, 'b', 0, 'c', 0}, true},
        {"lobby count 0", {'p', 0, 4}, false},
        {"lobby count 17", {'p', 17, 17}, false},
        {"lobby max below count", {'p', 2, 1, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}, false},
        {"lobby code 16", {'p', 1, 1, 16, 0, 0, 0}, false},
        {"lobby code -2", {'p', 1, 1, 0xFE, 0, 0, 0}, false},
        {"lobby name without NUL", {'p', 1, 1, 4, 'a', 0, 'b', 0, 'c'}, false},
        {"slot list slot 0", {'+', 2, 0, 0, 0, 0, 0, 0, 0}, false},
        {"slot list slot beyond count", {'+', 2, 2, 0, 0, 0, 0, 0, 0}, false},
        {"slot list slot 1", {'+', 2, 1, 0, 0, 0, 0, 0, 0}, true},
        {"position list count -1", {'r', 0xFF}, false},
        {"position list code 15", {'r', 1, 15}, true},
        {"position list code 16", {'r', 1, 16}, false},
    };
    for (const Case& c : cases) {
        const uint8_t* d = c.b.data();
        int n = (int)c.b.size();
        LobbyListMsg l;
        SlotListMsg s;
        PositionListMsg p;
        // The type byte picks the decoder, as each list has its own function and message struct.
        bool ok = c.b[0] == 'p'   ? lobby_list_decode(d, n, &l)
                  : c.b[0] == '+' ? slot_list_decode(d, n, &s)
                                  : position_list_decode(d, n, &p);
        EXPECT_EQ(ok, c.ok) << c.name;
    }
}

TEST(WireLobby, NamesLongerThanTheirFieldsAreDropped)
{
    // Lengths on both sides of each limit: a nick field holds 15 characters and its NUL, name_a
    // holds 31 and its NUL. In a lobby list one character too many drops the whole message,
    // whereas a join has its names cut.
    std::string nick15(15, 'n'), nick16(16, 'n'), a31(31, 'a'), a32(32, 'a');
    auto list = [](const std::string& a, const std::string& nick) {
        Bytes b = {'p', 1, 1, 0};
        b.insert(b.end(), a.begin(), a.end());
        b.push_back(0);
        b.push_back('b');
        b.push_back(0);
        b.insert(b.end(), nick.begin(), nick.end());
        b.push_back(0);
        return b;
    };
    LobbyListMsg m;
    Bytes ok = list(a31, nick15);
    ASSERT_TRUE(lobby_list_decode(ok.data(), (int)ok.size(), &m));
    EXPECT_EQ(std::string(m.names[0].name_a), a31);
    EXPECT_EQ(std::string(m.names[0].nick), nick15);
    Bytes long_nick = list(a31, nick16);
    EXPECT_FALSE(lobby_list_decode(long_nick.data(), (int)long_nick.size(), &m));
    Bytes long_a = list(a32, nick15);
    EXPECT_FALSE(lobby_list_decode(long_a.data(), (int)long_a.size(), &m));
}

TEST(WireJoin, RoundTripsAndSplitsAtTheSpaces)
{
    uint8_t buf[64];
    int len = join_encode(buf, sizeof buf, "Anna", "Berg", "Annie");
    // The first 4 counts the type byte, two spaces and the NUL; the rest are the letters of the
    // three names.
    ASSERT_EQ(len, 4 + 4 + 4 + 5);
    EXPECT_EQ(std::string((const char*)buf), "cAnna Berg Annie");
    JoinMsg j;
    ASSERT_TRUE(join_decode(buf, len, &j));
    EXPECT_STREQ(j.names.name_a, "Anna");
    EXPECT_STREQ(j.names.name_b, "Berg");
    EXPECT_STREQ(j.names.nick, "Annie");
}

TEST(WireJoin, MalformedJoinsAreDroppedAndLongNamesCut)
{
    std::string l20(20, 'x'), l15(15, 'x');
    // The first two spaces split the names and later ones belong to the nick, so "a b c d" gives
    // the nick "c d". The search stops at the NUL: spaces behind it do not count. Names of 20
    // characters are cut to 15 each, and the split still resumes at the next space.
    struct Case {
        const char* name;
        Bytes b;
        bool ok;
        const char *a, *bb, *nick;
    } cases[] = {
        {"plain", bytes_of("ca b c", 7), true, "a", "b", "c"},
        {"empty names", bytes_of("c  ", 4), true, "", "", ""},
        {"nick keeps a third space", bytes_of("ca b c d", 9), true, "a", "b", "c d"},
        {"one space", bytes_of("ca bc", 6), false, "", "", ""},
        {"no space", bytes_of("cabc", 5), false, "", "", ""},
        {"no NUL", bytes_of("ca b c", 6), false, "", "", ""},
        {"spaces only after the NUL", bytes_of("cab\0 c ", 8), false, "", "", ""},
        {"type only", bytes_of("c", 1), false, "", "", ""},
        {"long names cut", bytes_of(("c" + l20 + " " + l20 + " " + l20).c_str(), 64), true, l15.c_str(), l15.c_str(),
         l15.c_str()},
    };
    for (const Case& c : cases) {
        JoinMsg j;
        ASSERT_EQ(join_decode(c.b.data(), (int)c.b.size(), &j), c.ok) << c.name;
        // A dropped join promises nothing about the fields of j, so they are not looked at.
        if (!c.ok) continue;
        EXPECT_STREQ(j.names.name_a, c.a) << c.name;
        EXPECT_STREQ(j.names.name_b, c.bb) << c.name;
        EXPECT_STREQ(j.names.nick, c.nick) << c.name;
    }
}

TEST(WireJoin, OurMarkerFollowsTheNulAndGivesTheVersion)
{
    uint8_t buf[64];
    int len = marked_join_encode(buf, sizeof buf, "Anna", "Berg", "Annie", 0x11223344u);
    ASSERT_EQ(len, 4 + 4 + 4 + 5 + 4 + NonceSize);
    // The nine bytes counted from the end start at the join's own NUL, then come three letters,
    // the version and the nonce, low byte first.
    EXPECT_EQ(Bytes(buf + len - 9, buf + len), (Bytes{0, 'S', 'K', 'V', LinkVersion, 0x44, 0x33, 0x22, 0x11}));
    // What a host that reads up to the NUL sees is the plain join, byte for byte.
    uint8_t plain[64];
    int plain_len = join_encode(plain, sizeof plain, "Anna", "Berg", "Annie");
    EXPECT_EQ(Bytes(buf, buf + plain_len), Bytes(plain, plain + plain_len));

    // A bad or missing marker never drops the join; it leaves version 0, the same as a plain
    // client. The nonce is read from version 2 on, so the 9s after version 1 are ignored. If the
    // nonce is cut short, the version stands and the nonce is 0. A later version may add bytes
    // after it.
    struct Case {
        const char* name;
        Bytes tail; // after the join's NUL
        int version;
        uint32_t nonce;
    } cases[] = {
        {"version 1 (no nonce)", {'S', 'K', 'V', 1, 9, 9, 9, 9}, 1, 0},
        {"ours", {'S', 'K', 'V', 2, 4, 3, 2, 1}, 2, 0x01020304u},
        {"ours, nonce cut", {'S', 'K', 'V', 2, 4, 3, 2}, 2, 0},
        {"a later version", {'S', 'K', 'V', 7, 1, 0, 0, 0, 'x', 'y'}, 7, 1},
        {"none", {}, 0, 0},
        {"cut before the version", {'S', 'K', 'V'}, 0, 0},
        {"other letters", {'S', 'K', 'W', 1}, 0, 0},
        {"version 0", {'S', 'K', 'V', 0}, 0, 0},
    };
    for (const Case& c : cases) {
        Bytes b(plain, plain + plain_len);
        b.insert(b.end(), c.tail.begin(), c.tail.end());
        JoinMsg j;
        ASSERT_TRUE(join_decode(b.data(), (int)b.size(), &j)) << c.name;
        EXPECT_EQ(j.version, c.version) << c.name;
        EXPECT_EQ(j.nonce, c.nonce) << c.name;
        EXPECT_STREQ(j.names.nick, "Annie") << c.name;
    }
}

TEST(WireOurs, SeatAndRefusalRoundTripWithTheNonceAndUnknownValuesAreDropped)
{
    uint8_t buf[16];
    ASSERT_EQ(seat_encode(buf, 16, 15, 255, 0xA1B2C3D4u, 0x01020304u), 11);
    EXPECT_EQ(Bytes(buf, buf + 11), (Bytes{'Y', 15, 255, 0xD4, 0xC3, 0xB2, 0xA1, 4, 3, 2, 1}));
    SeatMsg seat;
    ASSERT_TRUE(seat_decode(buf, 11, &seat));
    EXPECT_EQ(seat.slot, 15);
    EXPECT_EQ(seat.choice, 255);
    EXPECT_EQ(seat.token, 0xA1B2C3D4u);
    EXPECT_EQ(seat.nonce, 0x01020304u);
    // The same message cut at 7 and then at 3 bytes. The struct still holds the values of the
    // decode before, so the zeros also show that the decoder clears what a shorter message does
    // not carry.
    ASSERT_TRUE(seat_decode(buf, 7, &seat)) << "a version 1 seat: its token, no nonce";
    EXPECT_EQ(seat.token, 0xA1B2C3D4u);
    EXPECT_EQ(seat.nonce, 0u);
    ASSERT_TRUE(seat_decode(buf, 3, &seat)) << "a seat without its token still seats";
    EXPECT_EQ(seat.token, 0u);
    ASSERT_EQ(refusal_encode(buf, 16, RefusalNotInLobby, 0xCAFEF00Du), 6);
    EXPECT_EQ(Bytes(buf, buf + 6), (Bytes{'N', 4, 0x0D, 0xF0, 0xFE, 0xCA}));
    Refusal reason;
    uint32_t nonce = 0;
    ASSERT_TRUE(refusal_decode(buf, 6, &reason, &nonce));
    EXPECT_EQ(reason, RefusalNotInLobby);
    EXPECT_EQ(nonce, 0xCAFEF00Du);
    ASSERT_TRUE(refusal_decode(buf, 2, &reason, &nonce));
    EXPECT_EQ(nonce, 0u) << "a version 1 refusal carries none";

    // A client's slot is 1..15; refusals this side does not know say nothing.
    const Bytes bad_seats[] = {{'Y', 0, 0}, {'Y', 16, 0}, {'Y', 0xFF, 0}, {'Y', 3}, {'Y'}, {'p', 3, 0}};
    for (const Bytes& b : bad_seats) EXPECT_FALSE(seat_decode(b.data(), (int)b.size(), &seat)) << (int)b.size();
    const Bytes bad_refusals[] = {{'N', 0}, {'N', RefusalLast + 1}, {'N'}, {'Y', 1}};
    for (const Bytes& b : bad_refusals) EXPECT_FALSE(refusal_decode(b.data(), (int)b.size(), &reason));
    EXPECT_EQ(seat_encode(buf, 10, 1, 0, 1, 1), 0); // does not fit
}

// Each case encodes, compares the bytes, decodes in full, decodes again at the shortest accepted
// length, and then fails with one byte less. The decoded fields are listed as type, slot, value,
// number and nonce. A taunt carries no slot, so its 12 lands in value.
TEST(WireShort, ClientMessagesRoundTrip)
{
    uint8_t buf[8];
    struct Case {
        int (*encode)(uint8_t*);
        Bytes expect;
        ShortMsg decoded;
        int shortest; // the fewest bytes that still decode
    } cases[] = {
        {[](uint8_t* b) { return position_choice_encode(b, 8, 3, 9); }, {'i', 3, 9}, {'i', 3, 9, 0, 0}, 3},
        {[](uint8_t* b) { return input_encode(b, 8, 15, 0x7F); }, {'k', 15, 0x7F}, {'k', 15, 0x7F, 0, 0}, 3},
        {[](uint8_t* b) { return taunt_encode(b, 8, 12); }, {'d', 12}, {'d', 0, 12, 0, 0}, 2},
        {[](uint8_t* b) { return leave_encode(b, 8, 2); }, {'q', 2}, {'q', 2, 0, 0, 0}, 2},
        {[](uint8_t* b) { return keep_alive_encode(b, 8, 7, 0x0A0B0C0Du); }, {'A', 7, 0x0D, 0x0C, 0x0B, 0x0A},
         {'A', 7, 0, 0, 0x0A0B0C0Du}, 2},
        // Our number rides after the code; without it the choice is the plain one.
        {[](uint8_t* b) { return numbered_choice_encode(b, 8, 2, 5, 200); }, {'i', 2, 5, 200}, {'i', 2, 5, 200, 0}, 3},
    };
    for (const Case& c : cases) {
        int len = c.encode(buf);
        ASSERT_EQ(len, (int)c.expect.size());
        EXPECT_EQ(Bytes(buf, buf + len), c.expect);
        ShortMsg m;
        ASSERT_TRUE(short_decode(buf, len, &m));
        EXPECT_EQ(m.type, c.decoded.type);
        EXPECT_EQ(m.slot, c.decoded.slot);
        EXPECT_EQ(m.value, c.decoded.value);
        EXPECT_EQ(m.number, c.decoded.number);
        EXPECT_EQ(m.nonce, c.decoded.nonce);
        ASSERT_TRUE(short_decode(buf, c.shortest, &m));
        // The optional tail is cut off here. m still holds it from the full decode, so the zeros
        // prove that it is reset.
        if (c.shortest < len) {
            EXPECT_EQ(m.number, 0);
            EXPECT_EQ(m.nonce, 0u);
        }
        EXPECT_FALSE(short_decode(buf, c.shortest - 1, &m));
    }
    // Leave and shutdown share the letter 'q' and differ in length alone: with a slot byte it is a
    // leave, and without one the shutdown notice. short_decode must go on refusing the single
    // byte.
    ASSERT_EQ(shutdown_encode(buf, 8), 1);
    EXPECT_EQ(buf[0], 'q');
    ShortMsg m;
    EXPECT_FALSE(short_decode(buf, 1, &m)); // the shutdown notice is no leave message

    // Input bits and slots read as signed bytes; a wanted position must be one.
    const uint8_t input[3] = {'k', 0xFF, 0x80};
    // The decoder passes a slot of -1 on as it is, so whoever uses the slot has to check its range
    // before indexing with it.
    ASSERT_TRUE(short_decode(input, 3, &m));
    EXPECT_EQ(m.slot, -1);
    EXPECT_EQ(m.value, -128);
    const uint8_t choice[3] = {'i', 1, 16};
    EXPECT_FALSE(short_decode(choice, 3, &m));
    const uint8_t none[3] = {'i', 1, 0xFF};
    EXPECT_TRUE(short_decode(none, 3, &m));
}

TEST(WireAnnouncement, TextRoundTripsAndOverlongTextIsDropped)
{
    uint8_t buf[512];
    int len = announcement_encode(buf, sizeof buf, "Goal for BLUE!");
    ASSERT_EQ(len, 14 + 2);
    AnnouncementMsg m;
    ASSERT_TRUE(announcement_decode(buf, len, &m));
    EXPECT_STREQ(m.text, "Goal for BLUE!");
    EXPECT_FALSE(announcement_decode(buf, len - 1, &m)); // no NUL

    // The longest text leaves one byte of the field for the NUL. The letter inserted after the
    // type makes it one too long, and the message is dropped instead of being cut.
    std::string longest(MessageTextSize - 1, 'x');
    Bytes ok = {'m'};
    ok.insert(ok.end(), longest.begin(), longest.end());
    ok.push_back(0);
    EXPECT_TRUE(announcement_decode(ok.data(), (int)ok.size(), &m));
    ok.insert(ok.begin() + 1, 'x');
    EXPECT_FALSE(announcement_decode(ok.data(), (int)ok.size(), &m));
}

} // namespace

// Our block after a snapshot: every field back as it went, at its offset, at most four names.
TEST(WireOurs, BlockRoundTripsCutOrUnknownBlocksAreDroppedAndTheLargestFitsTheBuffer)
{
    ExtBlock b{};
    b.sequence = 0x01020304u;
    // The timers all differ, so two swapped fields would show up in the memcmp below. 0x8001 sets
    // the first and last of the 16 bot bits, and 60000 needs more than one byte.
    b.extras.phase_timer = 8997;
    b.extras.last_scorer = 15;
    b.extras.bot_flags = 0x8001;
    b.extras.baseball_ms = 1;
    b.extras.axe_ms = 2;
    b.extras.mirror_ms = 3;
    b.extras.network_ms = 4;
    b.extras.invisibility_ms = 5;
    b.extras.gravity_left_ms = 60000;
    b.extras.gravity_right_ms = 7;
    b.extras.mirror_left_ms = 8;
    b.name_count = ExtNameChangesMax;
    for (int i = 0; i < ExtNameChangesMax; i++) {
        // Slots 12 to 15, up to the last valid one. Each name is 15 characters long, the most the
        // block carries, so that its length reaches ExtBlockMax.
        b.names[i].slot = 12 + i;
        text_copy(b.names[i].names.name_a, "AAAAAAAAAAAAAAA");
        text_copy(b.names[i].names.name_b, "BBBBBBBBBBBBBBB");
        text_copy(b.names[i].names.nick, "Inactive player");
    }
    uint8_t buf[HostBufferSize];
    // One byte takes the place of the snapshot, so the block's offset n is found at buf[1 + n].
    buf[0] = 's';
    int len = ext_block_append(buf, sizeof buf, 1, b);
    ASSERT_EQ(len, 1 + ExtBlockMax);
    EXPECT_EQ(buf[1], ExtBlockVersion);
    EXPECT_EQ(Bytes(buf + 2, buf + 6), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(get_u32(buf + 6), 8997u);
    EXPECT_EQ(buf[10], 15);
    EXPECT_EQ(Bytes(buf + 11, buf + 13), (Bytes{0x01, 0x80}));
    // The timers start at offset 12, after the version, sequence, phase timer, last scorer and bot
    // flags (1 + 4 + 4 + 1 + 2). Gravity left is the sixth, at 12 + 5 * 4 = 32. Eight timers end
    // at 44, where the name count follows.
    EXPECT_EQ(get_u32(buf + 1 + 32), 60000u); // gravity left
    EXPECT_EQ(buf[1 + 44], ExtNameChangesMax);
    ExtBlock got;
    ASSERT_TRUE(ext_block_decode(buf + 1, len - 1, &got));
    EXPECT_EQ(got.sequence, b.sequence);
    EXPECT_EQ(memcmp(&got.extras, &b.extras, sizeof got.extras), 0);
    ASSERT_EQ(got.name_count, ExtNameChangesMax);
    EXPECT_EQ(got.names[3].slot, 15);
    EXPECT_STREQ(got.names[3].names.nick, "Inactive player");
    // Any cut drops it; so do a version, a name count or a slot this side does not know.
    for (int n = 1; n < len - 1; n++) EXPECT_FALSE(ext_block_decode(buf + 1, n, &got)) << n;
    // Offsets within the block: 0 is the version, 44 the name count, 45 the slot of the first name
    // and 9 the last scorer. Each case spoils one byte of a valid block, so nothing else can be
    // the cause of the refusal.
    struct Bad {
        int offset;
        uint8_t value;
    } bad[] = {{0, 2}, {0, 0}, {44, ExtNameChangesMax + 1}, {45, 16}, {9, 16}};
    for (const Bad& x : bad) {
        Bytes copy(buf + 1, buf + len);
        copy[x.offset] = x.value;
        EXPECT_FALSE(ext_block_decode(copy.data(), (int)copy.size(), &got)) << x.offset;
    }
    // No last scorer is 0xFF; five names do not fit the encoder.
    b.extras.last_scorer = -1;
    b.name_count = 0;
    len = ext_block_append(buf, sizeof buf, 1, b);
    // A block without names is 45 bytes, ending with the name count.
    ASSERT_EQ(len, 1 + 45);
    ASSERT_TRUE(ext_block_decode(buf + 1, len - 1, &got));
    EXPECT_EQ(got.extras.last_scorer, -1);
    b.name_count = ExtNameChangesMax + 1;
    EXPECT_EQ(ext_block_append(buf, sizeof buf, 1, b), 0);
    // The largest snapshot with the largest block and the token stays within the host's buffer.
    EXPECT_LE(SnapshotMax + ExtBlockMax + TokenSize, HostBufferSize);
}

TEST(WireOurs, TokenTrailerAndAcknowledgedInput)
{
    uint8_t buf[16];
    int len = acked_input_encode(buf, sizeof buf, 3, 0x41, 0xDEADBEEFu);
    ASSERT_EQ(len, 7);
    len = token_append(buf, sizeof buf, len, 0x11223344u);
    // The token goes at the very end, after the acknowledged sequence: 7 + 4 = 11. The order
    // matters, because input_acked reads right after the three plain bytes and token_carried looks
    // at the last four.
    ASSERT_EQ(len, 11);
    EXPECT_EQ(Bytes(buf, buf + 11), (Bytes{'k', 3, 0x41, 0xEF, 0xBE, 0xAD, 0xDE, 0x44, 0x33, 0x22, 0x11}));
    uint32_t acked = 0;
    ASSERT_TRUE(input_acked(buf, len, &acked));
    EXPECT_EQ(acked, 0xDEADBEEFu);
    ShortMsg m;
    ASSERT_TRUE(short_decode(buf, len, &m)); // a plain reader sees the plain input
    EXPECT_EQ(m.slot, 3);
    EXPECT_EQ(m.value, 0x41);
    // min_len is the length of the message without its token, so len must be at least min_len + 4.
    // With 11 bytes, 7 just fits and 8 does not. The second case differs from the token in its
    // last bit.
    struct Case {
        int len;
        int min_len;
        uint32_t token;
        bool carried;
    } cases[] = {
        {11, 3, 0x11223344u, true}, {11, 3, 0x11223345u, false},
        {6, 3, 0x11223344u, false}, // shorter than the message and its token
        {11, 7, 0x11223344u, true}, {11, 8, 0x11223344u, false},
    };
    for (const Case& c : cases) EXPECT_EQ(token_carried(buf, c.len, c.min_len, c.token), c.carried) << c.len;
    EXPECT_FALSE(input_acked(buf, 3, &acked)) << "a plain input acknowledges nothing";
    // 9 + 4 is 13 bytes, one more than the 12 given as the size.
    EXPECT_EQ(token_append(buf, 12, 9, 1), 0) << "does not fit";
}
