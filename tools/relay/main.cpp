// skarvel-relay: a seeded lossy UDP relay on loopback for the link tests. It stands where the host is
// for its clients, and loses, duplicates and reorders datagrams both ways, since this kernel has no netem.
//
//   skarvel-relay --host PORT [--listen PORT] [--loss P] [--dup P] [--reorder P] [--delay-max MS]
//                 [--seed N] [--limit MS]
//
// Every client address gets its own socket towards the host, so the host still tells the clients apart.
// It prints "ready port=N" once it listens, then one "stats" line a second; it ends after --limit.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/udp.h"

namespace {

struct Options {
    int host_port = 0;
    int listen_port = 0;
    double loss = 0, dup = 0, reorder = 0;
    int delay_max_ms = 30;
    unsigned seed = 1;
    int64_t limit_ms = 120000;
};

// One client seen on the listening socket and the socket that speaks for it to the host.
struct Route {
    NetAddress client;
    int upstream;
};

struct Pending {
    int64_t due_us;
    int sock;
    NetAddress to;
    std::vector<uint8_t> bytes;
};

struct Stats {
    int64_t seen = 0, dropped = 0, duplicated = 0, delayed = 0;
};

using Clock = std::chrono::steady_clock;
const Clock::time_point Start = Clock::now();

int64_t now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - Start).count();
}

bool read_options(int argc, char** argv, Options* o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        const char* v = argv[i + 1];
        if (key == "--host") {
            o->host_port = atoi(v);
        } else if (key == "--listen") {
            o->listen_port = atoi(v);
        } else if (key == "--loss") {
            o->loss = atof(v);
        } else if (key == "--dup") {
            o->dup = atof(v);
        } else if (key == "--reorder") {
            o->reorder = atof(v);
        } else if (key == "--delay-max") {
            o->delay_max_ms = atoi(v);
        } else if (key == "--seed") {
            o->seed = (unsigned)strtoul(v, nullptr, 10);
        } else if (key == "--limit") {
            o->limit_ms = atoll(v);
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && o->host_port > 0 && o->host_port < 65536 && o->delay_max_ms >= 1;
}

struct Relay {
    Options opt;
    std::mt19937 rng;
    int listen = -1;
    std::vector<Route> routes;
    std::vector<Pending> pending;
    Stats stats;

    bool roll(double p) { return p > 0 && std::uniform_real_distribution<double>(0, 1)(rng) < p; }
    int64_t some_delay_us() { return 1000 * std::uniform_int_distribution<int64_t>(1, opt.delay_max_ms)(rng); }

    // A datagram that crossed the relay: lost, passed on at once, held back so that later ones overtake
    // it, and perhaps sent a second time a little later.
    void pass(int sock, NetAddress to, const uint8_t* bytes, int len)
    {
        stats.seen++;
        if (roll(opt.loss)) {
            stats.dropped++;
            return;
        }
        std::vector<uint8_t> copy(bytes, bytes + len);
        int64_t t = now_us();
        bool late = roll(opt.reorder);
        stats.delayed += late;
        pending.push_back(Pending{late ? t + some_delay_us() : t, sock, to, copy});
        if (roll(opt.dup)) {
            stats.duplicated++;
            pending.push_back(Pending{t + some_delay_us(), sock, to, copy});
        }
    }

    Route* route_for(NetAddress client)
    {
        for (Route& r : routes) {
            if (net_address_equal(r.client, client)) return &r;
        }
        int up = udp_open();
        if (up < 0 || !udp_bind_address(up, NetAddress{NetLoopback, 0})) {
            udp_close(up);
            return nullptr;
        }
        routes.push_back(Route{client, up});
        return &routes.back();
    }

    void flush_due()
    {
        int64_t t = now_us();
        for (size_t i = 0; i < pending.size();) {
            if (pending[i].due_us <= t) {
                udp_send_to(pending[i].sock, pending[i].bytes.data(), (int)pending[i].bytes.size(), pending[i].to);
                pending.erase(pending.begin() + (long)i);
            } else {
                i++;
            }
        }
    }

    void step()
    {
        uint8_t buf[4096];
        NetAddress from;
        int len;
        while ((len = udp_receive(listen, buf, sizeof buf, &from)) >= 0) {
            Route* r = route_for(from);
            if (r) pass(r->upstream, NetAddress{NetLoopback, (uint16_t)opt.host_port}, buf, len);
        }
        for (const Route& r : routes) {
            while ((len = udp_receive(r.upstream, buf, sizeof buf, &from)) >= 0) {
                if (from.port == opt.host_port) pass(listen, r.client, buf, len);
            }
        }
        flush_due();
    }
};

} // namespace

int main(int argc, char** argv)
{
    Relay relay;
    if (!read_options(argc, argv, &relay.opt)) {
        fprintf(stderr, "usage: skarvel-relay --host PORT [--listen PORT] [--loss P] [--dup P] [--reorder P] "
                        "[--delay-max MS] [--seed N] [--limit MS]\n");
        return 2;
    }
    relay.rng.seed(relay.opt.seed);
    relay.listen = udp_open();
    if (!udp_bind_address(relay.listen, NetAddress{NetLoopback, (uint16_t)relay.opt.listen_port})) {
        fprintf(stderr, "skarvel-relay: cannot listen on port %d\n", relay.opt.listen_port);
        return 1;
    }
    printf("ready port=%d\n", udp_local_port(relay.listen));
    fflush(stdout);
    int64_t next_stats_us = 1000000;
    while (now_us() < relay.opt.limit_ms * 1000) {
        // Short waits keep the added latency near the chosen delays.
        udp_wait(relay.listen, 1);
        relay.step();
        if (now_us() >= next_stats_us) {
            printf("stats seen=%lld dropped=%lld duplicated=%lld delayed=%lld clients=%zu\n",
                   (long long)relay.stats.seen, (long long)relay.stats.dropped, (long long)relay.stats.duplicated,
                   (long long)relay.stats.delayed, relay.routes.size());
            fflush(stdout);
            next_stats_us += 1000000;
        }
    }
    for (const Route& r : relay.routes) udp_close(r.upstream);
    udp_close(relay.listen);
    return 0;
}
