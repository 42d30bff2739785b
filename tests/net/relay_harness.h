// A skarvel-relay process between the machines of a loopback test: loss, duplication and reordering.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct RelayOdds {
    double loss = 0, dup = 0, reorder = 0;
    int delay_max_ms = 30;
    unsigned seed = 1;
    int64_t limit_ms = 60000;
};

// The destructor kills and reaps the relay.
struct E2eRelay {
    pid_t pid = -1;
    int port = 0; // where clients send to reach the host through the relay
    std::string out_path;

    E2eRelay() = default;
    ~E2eRelay();
    E2eRelay(const E2eRelay&) = delete;
    E2eRelay& operator=(const E2eRelay&) = delete;

    // The relay program, or empty when it was not built.
    static std::string program();
    // Starts it in front of the host's port, writing its output into dir; false unless it came up.
    bool start(const std::string& dir, int host_port, const RelayOdds& odds);
    void stop();
    // Its last "stats" line, empty before the first.
    std::string last_stats() const;
};
