// Replays: a live host's match of computer players recorded, then played back to the same hashes and pictures;
// the kept file in tests/replays still does; damaged and foreign files are refused with one sentence.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bots/bots.h"
#include "golden/golden.h"
#include "match/commands.h"
#include "match/replay.h"
#include "net/host.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/scene.h"
#include "shell/driver.h"
#include "shell/platform.h"
#include "shell/platform_headless.h"
#include "shell/replay_record.h"
#include "shell/replay_viewer.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

constexpr int Players = 6;
constexpr int Frames = 1500;
// Frames whose pictures are compared: early, after the outside events, across a period's end.
const int ShotFrames[] = {3, 420, 777, 1100, 1499};

std::string temp_folder()
{
    std::random_device seed;
    fs::path p = fs::temp_directory_path() / ("skarvel-replay-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::error_code ec;
    return fs::create_directories(p, ec) ? p.string() : "";
}

uint64_t picture_hash()
{
    return fnv1a(g_fb.pixels, sizeof(uint32_t) * (size_t)g_fb.width * (size_t)g_fb.height);
}

class ReplayTest : public testing::Test {
  protected:
    std::string folder;
    std::map<int, uint64_t> live_pictures;
    bool with_pause = false;          // the host's person pauses at frame 500 and goes on at 700 (3-2-1 after)
    std::map<int, int32_t> live_clock; // the match clock after each frame, with the pause

    void SetUp() override
    {
        folder = temp_folder();
        ASSERT_FALSE(folder.empty());
        headless_reset();
        world_reset();
        bots_reset();
        config_defaults();
        g_world.config.max_players = Players;
        g_world.config.sound_on = 0;
        g_world.config.classic = 1;
        g_world.config.bots = BotNormal;
        // A fast clock, so a period ends and its break is continued within the run.
        g_world.config.clock_step = 300;
        load_assets();
        messages_reset();
        window_open(g_world.config.width, g_world.config.height, "Skarvel");
        frame_surface_create(false);
    }
    void TearDown() override
    {
        recorder_stop();
        recorder_enable(false);
        g_draw_picture = true;
        surface_destroy();
        window_close();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // A host with one person (slot 0) and five computer players, recorded into `folder`.
    void play_live()
    {
        recorder_enable(true, folder);
        mode_start_host_offline();
        const int codes[Players] = {0, 1, 6, 7, 3, 2};
        for (int i = 0; i < Players; i++) {
            g_world.players[i].position_code = codes[i];
            text_format(g_world.players[i].nick, sizeof g_world.players[i].nick, i == 0 ? "Host" : "Bot%d", i);
            if (i > 0) bot_seat(i, BotNormal, 1234);
        }
        g_world.extras.bot_flags = 0x3E;
        g_world.link.host_in_game = 1;
        g_world.link.lobby_state = LobbyStarted;
        uint32_t r = 99;
        auto next = [&r](uint32_t below) {
            r = r * 1664525u + 1013904223u;
            return (r >> 8) % below;
        };
        Command held{};
        for (int f = 0; f < Frames; f++) {
            // What the host's link would do between frames: a client's taunt, a rename, a take-over back by a
            // person, a message of this machine.
            if (f == 300) command_taunt(3, SoundLaugh);
            if (f == 350) text_copy(g_world.players[2].nick, "Renamed");
            if (f == 400) {
                bot_unseat(5);
                g_world.extras.bot_flags &= ~(1 << 5);
                message_add("Screenshot saved: x.png");
            }
            if (f > 400) command_bits(5, f / 40 % 2 ? InputLeft | InputShoot : InputUp);
            if (with_pause && (f == 500 || f == 700)) host_pause_request(0);
            if (next(8) == 0) held.bits = (uint8_t)next(128);
            Command c = held;
            c.taunt = next(150) == 0 ? SoundLaugh : 0;
            c.cont = next(20) == 0;
            command_submit(0, c);
            // Mostly 60 frames a second, now and then a stall longer than the cap.
            int us = next(50) == 0 ? 130000 + (int)next(40000) : 16000 + (int)next(1400);
            headless_advance_us(us);
            paint_frame();
            for (int shot : ShotFrames)
                if (shot == f) live_pictures[f] = picture_hash();
            if (with_pause) live_clock[f] = g_world.match.clock_ms;
        }
        recorder_stop();
    }

    // The picture of `frame` as the replay draws it after seeking there.
    static uint64_t replay_picture(ReplaySession& s, int frame)
    {
        replay_session_seek(s, frame);
        EXPECT_TRUE(replay_session_step(s, true));
        return picture_hash();
    }
};

TEST_F(ReplayTest, ALiveMatchPlaysBackToTheSameHashesAndPictures)
{
    play_live();
    const std::string path = g_recorder.last_path;
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("_Host_"), std::string::npos) << path;
    EXPECT_EQ(fs::path(path).extension(), ReplayExtension);
    const int32_t blue = g_world.match.blue_goals, red = g_world.match.red_goals, period = g_world.match.period;
    ASSERT_GT(period, 1) << "the run should cross a period's end";

    ReplayHeader header;
    ReplaySummary summary;
    std::string error;
    ASSERT_TRUE(replay_peek(path.c_str(), &header, &summary, &error)) << error;
    EXPECT_EQ(summary.frames, (uint32_t)Frames);
    EXPECT_EQ(summary.blue_goals, blue);
    EXPECT_EQ(summary.red_goals, red);
    EXPECT_EQ(header.seat_count, Players);
    EXPECT_STREQ(header.seats[1].nick, "Bot1");
    EXPECT_EQ(header.seats[1].bot, 1);
    EXPECT_EQ(header.seats[0].bot, 0);

    auto* s = new ReplaySession();
    ASSERT_TRUE(replay_session_open(*s, path.c_str(), &error)) << error;
    EXPECT_GT(s->hashes_checked, 5);
    EXPECT_EQ(s->hashes_equal, s->hashes_checked) << "first differing frame " << s->first_mismatch;
    // Seeking backwards and forwards gives each frame's picture as the live host drew it.
    for (int f : {1499, 3, 1100, 420, 777})
        EXPECT_EQ(replay_picture(*s, f), live_pictures[f]) << "frame " << f;
    // The end of the replay is the end of the live match.
    replay_session_seek(*s, Frames);
    EXPECT_EQ(g_world.match.blue_goals, blue);
    EXPECT_EQ(g_world.match.period, period);
    EXPECT_EQ(std::string(nick_text(g_world.players[2]).text), "Renamed");
    delete s;

    EXPECT_EQ(replay_verify_run(path.c_str(), stdout), 0);
}

// A paused stretch (with its 3-2-1) is recorded frame by frame like play and plays back the same: the clock
// stands on both sides, the hashes hold, and --verify passes.
TEST_F(ReplayTest, APausedStretchPlaysBackTheSame)
{
    with_pause = true;
    play_live();
    const std::string path = g_recorder.last_path;
    ASSERT_FALSE(path.empty());
    // Paused from the frame after the key to the end of the 3-2-1, about three seconds after the second key.
    EXPECT_EQ(live_clock[510], live_clock[690]);
    EXPECT_EQ(live_clock[690], live_clock[850]);
    EXPECT_NE(live_clock[400], live_clock[495]) << "the clock ran before the pause";
    bool runs_again = false;
    for (int f = 900; f < 1400; f++) runs_again |= live_clock[f] != live_clock[f + 1];
    EXPECT_TRUE(runs_again) << "and runs again after it";
    EXPECT_EQ(g_world.extras.pause, PauseOff);

    auto* s = new ReplaySession();
    std::string error;
    ASSERT_TRUE(replay_session_open(*s, path.c_str(), &error)) << error;
    EXPECT_EQ(s->hashes_equal, s->hashes_checked) << "first differing frame " << s->first_mismatch;
    replay_session_seek(*s, 601);
    EXPECT_EQ(g_world.extras.pause, PauseOn);
    EXPECT_EQ(g_world.match.clock_ms, live_clock[600]);
    // The frames after the pause are the live host's (those during it show Paused by on the host only).
    for (int f : {1100, 1499}) EXPECT_EQ(replay_picture(*s, f), live_pictures[f]) << "frame " << f;
    delete s;
    EXPECT_EQ(replay_verify_run(path.c_str(), stdout), 0);
}

// The kept file still plays to its hashes and its pictures. A change to the match re-records it with the golden
// hashes (SKARVEL_RECORD_GOLDEN=1 ctest --test-dir build -R 'Golden|Replay').
TEST_F(ReplayTest, TheKeptFilePlaysToItsHashesAndPictures)
{
    const std::string kept = SKARVEL_SOURCE_DIR "/tests/replays/bots.skvr";
    if (golden_recording()) {
        play_live();
        fs::copy_file(g_recorder.last_path, kept, fs::copy_options::overwrite_existing);
    }
    auto* s = new ReplaySession();
    std::string error;
    ASSERT_TRUE(replay_session_open(*s, kept.c_str(), &error)) << error;
    EXPECT_EQ(s->hashes_equal, s->hashes_checked);
    EXPECT_GT(s->hashes_checked, 5);
    std::map<std::string, std::string> got;
    for (int f : ShotFrames) got["replay/bots.skvr/frame" + std::to_string(f)] = golden_hex(replay_picture(*s, f));
    delete s;
    if (golden_recording()) {
        for (int f : ShotFrames)
            EXPECT_EQ(got["replay/bots.skvr/frame" + std::to_string(f)], golden_hex(live_pictures[f]));
    }
    golden_check("replay.txt", got);
}

// Every way a file can be wrong ends in one sentence, never a crash or a misread.
TEST_F(ReplayTest, DamagedShortAndForeignFilesAreRefusedWithOneSentence)
{
    play_live();
    std::ifstream in(g_recorder.last_path, std::ios::binary);
    const std::vector<uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* says;
    };
    auto with = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + (long)n); };
    const std::string text = "Player\nPlayer\nBo\n";
    const Case cases[] = {
        {"empty", {}, "not a Skarvel replay"},
        {"a settings file", std::vector<uint8_t>(text.begin(), text.end()), "not a Skarvel replay"},
        {"another format", with(8, 2), "format 2"},
        {"another build's world", with(11 + good[10], (uint8_t)(good[11 + good[10]] ^ 1)), "cannot play back"},
        {"cut in the header", cut(12), "damaged or cut short"},
        {"cut in the frames", cut(good.size() / 2), "damaged or cut short"},
        {"cut before the end", cut(good.size() - 3), "damaged or cut short"},
        {"the end byte gone", cut(good.size() - ReplayTrailerBytes), "damaged or cut short"},
        {"a byte too many", [&] { auto b = good; b.push_back(0); return b; }(), "damaged or cut short"},
        {"a frame byte with unknown flags", with(good.size() - ReplayTrailerBytes, 0xC0), "damaged or cut short"},
    };
    for (const Case& c : cases) {
        Replay* r = new Replay();
        std::string error;
        EXPECT_FALSE(replay_parse(c.bytes.data(), c.bytes.size(), r, &error)) << c.what;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
        EXPECT_EQ(error.back(), '.') << c.what;
        delete r;
    }
    // Any single byte changed anywhere is read without harm: refused, or played with its hashes telling.
    for (size_t at = 0; at < good.size(); at += 29) {
        std::vector<uint8_t> b = with(at, (uint8_t)(good[at] ^ 0x5A));
        Replay* r = new Replay();
        std::string error;
        if (replay_parse(b.data(), b.size(), r, &error)) {
            ReplayCursor cursor;
            replay_restart(*r, &cursor);
            FrameStart start;
            while (replay_step(*r, &cursor, &start)) {
            }
        } else {
            EXPECT_FALSE(error.empty());
        }
        delete r;
    }
}

// A folder that cannot be written ends the recording with one message; the match plays on. The newest files stay.
TEST_F(ReplayTest, AnUnwritableFolderStopsOnlyTheRecordingAndOldFilesArePruned)
{
    const std::string blocked = folder + "/file-not-folder";
    std::ofstream(blocked) << "x";
    recorder_enable(true, blocked);
    mode_start_host_offline();
    g_world.link.host_in_game = 1;
    g_world.link.lobby_state = LobbyStarted;
    for (int f = 0; f < 30; f++) {
        headless_advance_us(16000);
        paint_frame();
    }
    EXPECT_EQ(g_recorder.file, nullptr);
    int said = 0;
    for (int k = 0; k < MessageSlots; k++)
        said += strncmp(g_world.messages.text[k], "Replay stopped:", 15) == 0 && g_world.messages.life_ms[k] > 0;
    EXPECT_EQ(said, 1);
    EXPECT_GT(g_world.match.phase_timer + g_world.match.clock_ms, 0);

    // Pruning: with replays_kept 3, three matches after two old files leave the newest three.
    recorder_stop();
    for (const char* old : {"2001-01-01_00-00-00_a_0-0.skvr", "2001-01-02_00-00-00_a_0-0.skvr"})
        std::ofstream(folder + "/" + old) << "x";
    g_world.config.replays_kept = 3;
    recorder_enable(true, folder);
    for (int m = 0; m < 3; m++) {
        mode_start_host_offline();
        g_world.link.host_in_game = 1;
        for (int f = 0; f < 5; f++) {
            headless_advance_us(16000);
            paint_frame();
        }
        recorder_stop();
        ASSERT_FALSE(g_recorder.last_path.empty());
        g_world.link.host_in_game = 0;
    }
    int count = 0;
    for (const auto& e : fs::directory_iterator(folder)) count += e.path().extension() == ReplayExtension;
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(fs::exists(folder + "/2001-01-01_00-00-00_a_0-0.skvr"));
}

} // namespace
