// What a player sees when the link cannot do what the settings ask: a busy port on the host, a host name
// nobody knows on a client, with the window drawing all along.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/lookup.h"
#include "net/peer.h"
#include "render/frame_fixture.h"
#include "support/held_resolver.h"
#include "world/lobby_status.h"
#include "world/world.h"

namespace {

using namespace std::chrono_literals;

// Starts the program headless with settings the network cannot satisfy and checks the note in two
// places: the pixels of the status line and the single line on standard error. The host case keeps
// the port taken by a live peer; the client case replaces the resolver with one the test can hold
// and release, so it decides when the lookup ends.
class LinkNotes : public FrameTest {
  protected:
    // Runs after an early ASSERT return too, so a lookup still held is let go before the next
    // test.
    void TearDown() override
    {
        FrameTest::TearDown();
        held_resolver::release();
        lookup_set_resolver(nullptr);
    }
    bool status_shows(const std::string& text) const { return shown(W / 2 - 101, H / 2 - 206, text.c_str(), 0xE0C000); }
};

TEST_F(LinkNotes, HostOnABusyPortSaysSoAndAOnePlayerHostStillPlays)
{
    Peer busy; // holds the port on the loopback interface, which the host's any-interface bind needs too
    int port = busy.address.port;
    std::string in_use = "Port " + std::to_string(port) + " is in use - is another game running here?";
    for (int players : {4, 1}) {
        // Nobody could join a host for more: it says that it cannot start, and S does not start it.
        std::string text = players > 1 ? in_use + " This game cannot start." : in_use;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(start_headless_program(players, "", port));
        W = g_fb.width;
        H = g_fb.height;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "skarvel: " + text + "\n") << players << " players";
        ASSERT_TRUE(on_paint());
        if (players == 1) {
            EXPECT_TRUE(status_shows(text)) << players << " players";
        }
        if (players > 1) {
            for (int bots : {BotOff, BotNormal}) {
                g_world.config.bots = bots;
                on_key(KeyS, true);
                ASSERT_TRUE(on_paint());
                on_key(KeyS, false);
                ASSERT_TRUE(on_paint());
                EXPECT_EQ(g_world.link.host_in_game, 0) << "bots " << bots;
                EXPECT_NE(g_world.link.lobby_state, LobbyReady) << "no Press S to start";
            }
        }
        if (players == 1) {
            host_choose_position(0);
            ASSERT_TRUE(on_paint());
            on_key(KeyS, true);
            ASSERT_TRUE(on_paint());
            EXPECT_EQ(g_world.link.host_in_game, 1) << "nobody can join a one-player match, so the port is not needed";
        }
        on_destroy();
    }
}

TEST_F(LinkNotes, UnknownHostNameIsShownWhileTheWindowKeepsDrawing)
{
    held_resolver::reset();
    held_resolver::hold();
    lookup_set_resolver(held_resolver::resolve);
    ASSERT_TRUE(start_headless_program(0, "nowhere", 27960));
    W = g_fb.width;
    H = g_fb.height;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; i++) {
        ASSERT_TRUE(on_paint());
        ASSERT_TRUE(status_shows("Looking up nowhere...")) << "frame " << i;
    }
    EXPECT_FALSE(held_resolver::was_waited_out()) << "a frame waited for the resolver";

    held_resolver::release();
    auto end = std::chrono::steady_clock::now() + 5s;
    while (g_world.lobby_status.note == LobbyNote::LookingUp && std::chrono::steady_clock::now() < end) {
        ASSERT_TRUE(on_paint());
        std::this_thread::sleep_for(4ms);
    }
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(on_paint());
    EXPECT_TRUE(status_shows("No host named 'nowhere'"));
    EXPECT_EQ(err, "skarvel: No host named 'nowhere'\n");
}

} // namespace
