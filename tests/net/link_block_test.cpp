// Our block over the in-process link: a client of ours follows the host's extras frame by frame, and name
// changes reach it a few a block until it has acknowledged them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/client.h"
#include "net/host.h"
#include "net/link_harness.h"
#include "net/wire.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Every peer takes position code k (slot order), the host presses S; frames until all are in the match.
void start_match(LinkHarness& h)
{
    h.frames(3, 20);
    for (int k = 0; k < h.peers(); k++) {
        h.click_position(k, k);
        h.frames(2, 20);
    }
    h.frames(h.peers() + 2, 20);
    h.hold(0, {KeyS});
    h.frames(2, 20);
    h.hold(0, {});
    h.frames(3, 20);
    for (int k = 1; k < h.peers(); k++) {
        bool in_game = false;
        h.with_peer(k, [&] { in_game = g_world.link.client_in_game == 1; });
        ASSERT_TRUE(in_game) << "client " << k;
    }
}

// The blocks the host sent to a peer since log entry `from`: each snapshot's block, with the token cut off.
std::vector<ExtBlock> blocks_to(const LinkHarness& h, int peer, int player_count, size_t from)
{
    std::vector<ExtBlock> out;
    const std::vector<LinkDatagram>& log = h.log();
    for (size_t i = from; i < log.size(); i++) {
        const LinkDatagram& d = log[i];
        if (d.from_peer != 0 || d.to_peer != peer || d.bytes.empty() || d.bytes[0] != WireSnapshot) continue;
        EXPECT_LE(d.bytes.size(), 1024u);
        SnapshotMsg m;
        int len = (int)d.bytes.size() - TokenSize;
        EXPECT_TRUE(snapshot_decode(d.bytes.data(), len, player_count, &m));
        ExtBlock b;
        EXPECT_TRUE(ext_block_decode(d.bytes.data() + m.length, len - m.length, &b)) << "snapshot " << i;
        out.push_back(b);
    }
    return out;
}

TEST(LinkBlock, OurClientFollowsTheHostsPhaseTimerFrameByFrame)
{
    LinkHarness h(2, 1);
    start_match(h);
    // The match's start: the timer counts down through the faceoff and the drop, a new value every frame.
    int changes = 0, last = -1;
    uint32_t last_sequence = 0;
    for (int f = 0; f < 80; f++) {
        h.frame(f % 3 == 0 ? 17 : 60);
        int host_phase = 0, client_phase = 0;
        uint32_t host_sequence = 0, client_sequence = 0;
        h.with_peer(0, [&] {
            host_phase = g_world.match.phase_timer;
            host_sequence = g_host.block_seq;
        });
        h.with_peer(1, [&] {
            client_phase = g_world.extras.phase_timer;
            client_sequence = g_world.extras.sequence;
        });
        ASSERT_EQ(client_phase, host_phase) << "frame " << f;
        ASSERT_EQ(client_sequence, host_sequence) << "frame " << f;
        if (last_sequence != 0) {
            EXPECT_EQ(client_sequence, last_sequence + 1);
        }
        last_sequence = client_sequence;
        changes += host_phase != last;
        last = host_phase;
    }
    EXPECT_GE(changes, 60) << "the timer hardly moved: the test saw nothing";
}

TEST(LinkBlock, NameChangesGoFourABlockUntilAcknowledgedAndALeaverReadsInactiveEverywhere)
{
    LinkHarness h(8, 7);
    start_match(h);
    h.frames(5, 20);
    // Six slots renamed at once on the host.
    const char* nicks[6] = {"Nn0", "Nn1", "Nn2", "Nn3", "Nn4", "Nn5"};
    h.with_peer(0, [&] {
        for (int s = 0; s < 6; s++) {
            text_copy(g_world.players[s].nick, nicks[s]);
            g_host.name_gen[s]++;
        }
    });
    size_t from = h.log().size();
    h.frames(6, 20);
    std::vector<ExtBlock> blocks = blocks_to(h, 7, 8, from);
    ASSERT_GE(blocks.size(), 6u);
    // The first block carries four, the next the other two (and the first four again until their
    // acknowledgement comes back); once all six are acknowledged no block carries a name.
    EXPECT_EQ(blocks[0].name_count, ExtNameChangesMax);
    for (const ExtBlock& b : blocks) EXPECT_LE(b.name_count, ExtNameChangesMax);
    EXPECT_EQ(blocks.back().name_count, 0);
    for (int k = 1; k <= 7; k++) {
        h.with_peer(k, [&] {
            for (int s = 0; s < 6; s++) EXPECT_STREQ(g_world.players[s].nick, nicks[s]) << "client " << k;
        });
    }

    // A leaver's slot reads "Inactive player" on every client of ours, and its keys are let go.
    h.hold(3, {KeyLeft});
    h.frames(3, 20);
    h.with_peer(0, [&] { EXPECT_NE(g_world.players[3].input_bits, 0); });
    h.close(3);
    h.frames(4, 20);
    h.with_peer(0, [&] {
        EXPECT_STREQ(g_world.players[3].nick, "Inactive player");
        EXPECT_EQ(g_world.players[3].input_bits, 0);
    });
    for (int k = 1; k <= 7; k++) {
        if (k == 3) continue;
        h.with_peer(k, [&] { EXPECT_STREQ(g_world.players[3].nick, "Inactive player") << "client " << k; });
    }
}

} // namespace
