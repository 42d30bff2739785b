// Fuzzes LAN discovery: every datagram through both decoders, the host's answer limits and the finder's list.
// Input: four bytes of the finder's nonce, then datagram records; the sender byte picks the source address and
// moves the clock on by that many milliseconds.
#include <cstring>
#include <vector>

#include "fuzz_input.h"
#include "net/discovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) return 0;
    g_finder = Finder{};
    memcpy(&g_finder.nonce, data, 4);
    static DiscoveryLimiter limiter;
    discovery_limiter_reset(&limiter);
    FuzzDatagrams in{data, size, 4};
    int sender;
    const uint8_t* bytes;
    int len;
    int64_t now = 0;
    int64_t answered_at[8] = {};
    int answered = 0;
    while (fuzz_next(in, &sender, &bytes, &len)) {
        now += sender;
        std::vector<uint8_t> copy(bytes, bytes + len);
        DiscoveryQuery query;
        if (discovery_query_decode(copy.data(), len, &query)) {
            uint8_t again[DiscoveryQuerySize];
            fuzz_check(discovery_query_encode(again, sizeof again, query.nonce) == len);
            // One sender at most four answers in any second.
            if (discovery_limiter_allow(&limiter, 0x0A000001u, now)) {
                answered_at[answered % 8] = now;
                answered++;
                if (answered > 4) fuzz_check(now - answered_at[(answered - 5) % 8] >= 1000);
            }
        }
        DiscoveryAnswer answer;
        if (discovery_answer_decode(copy.data(), len, &answer)) {
            uint8_t again[DiscoveryAnswerSize];
            fuzz_check(discovery_answer_encode(again, sizeof again, answer) == len);
            fuzz_check(fuzz_text_ok(answer.nick, sizeof answer.nick));
        }
        finder_handle_datagram(copy.data(), len, NetAddress{0x0A000000u + (uint32_t)sender, 27960}, now);
        fuzz_check(g_finder.count >= 0 && g_finder.count <= FinderHostsMax);
        for (int i = 0; i < g_finder.count; i++) {
            const FoundHost& h = g_finder.hosts[i];
            fuzz_check(h.answer.nonce == g_finder.nonce && h.answer.joined <= h.answer.max_players);
            char line[96];
            found_host_format(h, line, sizeof line);
        }
    }
    return 0;
}
