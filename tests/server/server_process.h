// A real skarvel-server in a folder of its own, its standard input a pipe the test writes, its log read back;
// and a plain client: a bare socket that speaks only the plain messages.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/udp.h"

struct ServerProcess {
    std::string dir;
    pid_t pid = -1;
    int stdin_fd = -1;
    bool reaped = false;
    int status = 0;
    std::chrono::steady_clock::time_point launched;

    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    static std::string program();
    bool start(const std::vector<std::string>& args);
    void send(const std::string& line);
    void close_stdin();
    std::string log() const;
    std::vector<std::string> lines(const std::string& containing) const;
    // Waits until the log holds at least `count` lines containing text.
    bool wait_for(const std::string& text, int64_t timeout_ms, size_t count = 1) const;
    bool wait_exit(int64_t timeout_ms);
    void kill_hard();
    int64_t ms_since_launch() const;
};

// A client that speaks only the plain messages: it joins, never chooses a position, answers the start with inputs
// and notes the shutdown notice. Its datagrams are pumped on a thread of its own.
struct PlainClient {
    int sock = -1;
    uint16_t host_port = 0;
    std::atomic<int> slot{-1};
    std::atomic<int> position{-1};
    std::atomic<bool> in_match{false};
    std::atomic<int> snapshots{0};
    std::atomic<int> lists{0};
    std::atomic<int64_t> shutdown_at_ms{-1}; // steady clock, ms
    std::atomic<bool> running{false};
    std::thread pump;

    explicit PlainClient(uint32_t ip = 0x7F000001u);
    ~PlainClient();
    void join(uint16_t port, const char* nick);
    void stop();
};

int64_t steady_ms();
