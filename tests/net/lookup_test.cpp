// Finding the host: "localhost" without any name service, names looked up off the frame through a stand-in
// resolver (no test asks the machine's), and the lobby note at each stage.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/client.h"
#include "net/lookup.h"
#include "net/peer.h"
#include "support/held_resolver.h"
#include "world/config.h"
#include "world/lobby_status.h"
#include "world/text.h"
#include "world/world.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace resolver = held_resolver;

class Lookup : public testing::Test {
  protected:
    void SetUp() override
    {
        world_reset();
        client_link_reset();
        resolver::reset();
        lookup_set_resolver(resolver::resolve);
        config_defaults();
        g_world.config.max_players = 0;
        g_world.config.port = host_.address.port;
    }
    void TearDown() override
    {
        client_link_reset();
        resolver::release();
        lookup_set_resolver(nullptr);
    }
    std::string note() const
    {
        char text[192] = "";
        if (!lobby_status_format(text, sizeof text)) return "(none)";
        return text;
    }
    std::string looking_for() const
    {
        return "Looking for host 127.0.0.1:" + std::to_string(host_.address.port) + "...";
    }
    // Lobby steps as the frames would run them, until the note changes from what it is or the limit passes.
    void steps_while(const std::string& text, std::chrono::milliseconds limit = 5s)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (note() == text && std::chrono::steady_clock::now() < end) {
            client_lobby_step();
            std::this_thread::sleep_for(5ms);
        }
    }
    // Frames go on while the resolver is held, the note unchanged; then it may answer.
    void frames_while_held(const std::string& text)
    {
        for (int i = 0; i < 20; i++) {
            client_lobby_step();
            ASSERT_EQ(note(), text) << "frame " << i;
        }
        EXPECT_FALSE(resolver::was_waited_out()) << "a frame waited for the resolver";
        resolver::release();
    }
    // Until every helper has filed the answer its resolver gave (false after a generous limit).
    static bool answers_filed()
    {
        auto end = std::chrono::steady_clock::now() + 10s;
        while (lookup_unfiled() != 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return lookup_unfiled() == 0;
    }
    // The host's first lobby list, which ends the note: the line counts players again.
    void lobby_list_arrives()
    {
        Bytes list = {'p', 2, 2, 0xFF, 0xFF, 'h', 0, 'o', 0, 's', 0, 'a', 0, 'b', 0, 'c', 0};
        NetAddress client{NetLoopback, udp_local_port(g_client.sock)};
        ASSERT_TRUE(udp_send_to(host_.sock, list.data(), (int)list.size(), client));
        ASSERT_TRUE(udp_wait(g_client.sock, 1000));
        client_lobby_step();
        EXPECT_EQ(g_world.match.host_max_players, 2);
        EXPECT_EQ(note(), "(none)");
    }

    Peer host_;
};

TEST_F(Lookup, LocalhostIsLoopbackWithoutAskingTheResolver)
{
    for (const char* name : {"localhost", "LocalHost", "localhost."}) {
        client_link_reset();
        text_copy(g_world.config.host_name, name);
        client_start();
        ASSERT_GE(g_client.sock, 0) << name;
        EXPECT_EQ(g_client.host_address.ip, NetLoopback);
        bool ok = false;
        host_.receive(&ok);
        EXPECT_TRUE(ok) << "the join went to 127.0.0.1";
        EXPECT_EQ(note(), looking_for());
    }
    EXPECT_EQ(resolver::times_asked(), 0);
}

TEST_F(Lookup, ANameIsLookedUpWhileTheFramesGoOnThenJoined)
{
    resolver::hold(NetLoopback);
    text_copy(g_world.config.host_name, "lan-box");
    client_start();
    EXPECT_FALSE(resolver::was_waited_out()) << "the start does not wait for the answer";
    EXPECT_EQ(g_client.sock, -1);
    EXPECT_EQ(note(), "Looking up lan-box...");

    frames_while_held("Looking up lan-box...");
    ASSERT_TRUE(answers_filed());
    client_lobby_step(); // the first frame after the answer takes it
    EXPECT_EQ(resolver::times_asked(), 1);
    EXPECT_EQ(note(), looking_for());
    bool ok = false;
    host_.receive(&ok);
    EXPECT_TRUE(ok) << "the join";
    lobby_list_arrives();
}

TEST_F(Lookup, AnUnansweredJoinIsSaidSoAndALateAnswerStillCounts)
{
    text_copy(g_world.config.host_name, "127.0.0.1");
    client_start();
    g_client.no_answer_ms = 100;
    std::string answer = "No answer from 127.0.0.1:" + std::to_string(host_.address.port) + " - is the host running?";
    testing::internal::CaptureStderr();
    steps_while(looking_for());
    EXPECT_EQ(note(), answer);
    steps_while(answer, 100ms);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "skarvel: " + answer + "\n") << "said once";
    lobby_list_arrives();
}

TEST_F(Lookup, AnUnknownNameIsSaidOnceTheResolverGivesUp)
{
    resolver::hold();
    text_copy(g_world.config.host_name, "nowhere");
    client_start();
    testing::internal::CaptureStderr();
    frames_while_held("Looking up nowhere...");
    ASSERT_TRUE(answers_filed());
    client_lobby_step();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(note(), "No host named 'nowhere'");
    EXPECT_EQ(err, "skarvel: No host named 'nowhere'\n");
    EXPECT_EQ(g_client.sock, -1);
    EXPECT_TRUE(host_.silent());
    // Nothing more happens in later frames, and the closed link takes choices and taunts quietly.
    client_lobby_step();
    client_choose_position(3);
    client_taunt(12);
    EXPECT_EQ(note(), "No host named 'nowhere'");
}

TEST_F(Lookup, ALinkResetDuringTheLookUpForgetsIt)
{
    resolver::hold(NetLoopback);
    text_copy(g_world.config.host_name, "lan-box");
    client_start();
    client_link_reset();
    resolver::release();
    ASSERT_TRUE(answers_filed()) << "the abandoned helper filed its answer";
    client_lobby_step();
    EXPECT_EQ(g_client.sock, -1);
    EXPECT_TRUE(host_.silent()) << "no join from an abandoned look-up";
}

TEST_F(Lookup, AMalformedAddressIsNoHost)
{
    for (const char* name : {"300.1.2.3", "1.2.3.4.5", " 127.0.0.1", "-x"}) {
        client_link_reset();
        text_copy(g_world.config.host_name, name);
        testing::internal::CaptureStderr();
        client_start();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(note(), std::string("No host named '") + name + "'");
    }
    EXPECT_EQ(resolver::times_asked(), 0) << "only names that start with a letter are looked up";
}

} // namespace
