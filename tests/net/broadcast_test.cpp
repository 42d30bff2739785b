// The interface list for the discovery broadcast: one address per interface that is up, loopback left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "net/udp.h"

#ifndef _WIN32
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

// Whatever this machine has: never loopback, never twice, never past the room given.
TEST(BroadcastAddresses, ThisMachinesListIsBoundedWithoutLoopbackOrRepeats)
{
    uint32_t all[64];
    int n = udp_broadcast_addresses(all, 64);
    ASSERT_GE(n, 0);
    ASSERT_LE(n, 64);
    std::vector<uint32_t> seen(all, all + n);
    for (uint32_t a : seen) EXPECT_NE(a >> 24, 127u) << std::hex << a;
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());

    for (int cap : {0, 1}) {
        uint32_t few[2] = {0xDEADBEEFu, 0xDEADBEEFu};
        int m = udp_broadcast_addresses(few, cap);
        EXPECT_EQ(m, std::min(n, cap));
        EXPECT_EQ(few[1], 0xDEADBEEFu) << "wrote past the room given";
        if (cap == 0) {
            EXPECT_EQ(few[0], 0xDEADBEEFu);
        } else if (m == 1) {
            EXPECT_EQ(few[0], all[0]);
        }
    }
}

#ifndef _WIN32
// A network namespace of our own with known interfaces (empty bridges, which every kernel has): a /24 and a /30 that
// are up, one that is down, and loopback up. The list must hold exactly the two broadcast addresses of the first two.
TEST(BroadcastAddresses, NamespaceWithKnownInterfaces)
{
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(10);
        const char* setup = "ip link set lo up && "
                            "ip link add sk0 type bridge && ip addr add 10.77.3.9/24 brd + dev sk0 && "
                            "ip link set sk0 up && "
                            "ip link add sk1 type bridge && ip addr add 192.0.2.5/30 brd + dev sk1 && "
                            "ip link set sk1 up && "
                            "ip link add sk2 type bridge && ip addr add 198.51.100.7/24 brd + dev sk2";
        if (system(setup) != 0) _exit(11);
        uint32_t out[8];
        int n = udp_broadcast_addresses(out, 8);
        std::vector<uint32_t> got(out, out + (n < 0 ? 0 : n));
        std::sort(got.begin(), got.end());
        _exit(got == std::vector<uint32_t>{0x0A4D03FFu, 0xC0000207u} ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 10: no namespace (the test needs root), 11: the interfaces could not be made, 12: the wrong list.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

} // namespace
