// End-to-end harness: machines in temp folders running skarvel-headless on loopback, and their output.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What one machine's settings file holds.
struct E2eSettings {
    std::string name_a, name_b, nick;
    int max_players = 0; // 0: a client
    int sound_on = 1;
    int resolution = 0;
    int clock_step = 10;
    int port = 0; // where a client looks for its host (a relay's port); 0: the LAN's port
};

struct E2ePlayerRow {
    int slot = -1;
    int pos = -1;
    double x = 0, y = 0, heading = 0;
    int health = 0;
    int input = 0;
    std::string nick;
};

struct E2eDump {
    std::map<std::string, int64_t> f; // the key=value fields of the dump line
    std::vector<E2ePlayerRow> players;
    std::vector<std::string> live; // live message texts, oldest first
    int64_t get(const std::string& key) const;
    // The row of the player with this nick; null when none.
    const E2ePlayerRow* by_nick(const std::string& nick) const;
};

struct E2eTimed {
    int64_t t;
    int code;
    std::string text;
};

struct E2eOutput {
    bool started = false;
    int64_t game_t = -1; // when this machine's match began, ms since its start
    std::vector<E2eDump> dumps;
    std::vector<E2eTimed> sounds;
    std::vector<E2eTimed> messages;
    std::string end_reason; // empty while running or when killed
    int64_t end_t = -1;
    int64_t end_frames = -1;
    int sound_count(int code) const;
    int message_count(const std::string& text) const;
    // The last dump taken at or before t (ms since start); null when none.
    const E2eDump* dump_at(int64_t t) const;
    // The first dump taken at or after t; null when none.
    const E2eDump* dump_from(int64_t t) const;
};

E2eOutput e2e_parse(const std::string& text);

struct E2eMachine {
    std::string dir;
    pid_t pid = -1;
    bool reaped = false;
    int status = 0; // waitpid status once reaped
    std::chrono::steady_clock::time_point launched;
    // Milliseconds since the machine was started, as its own output counts them (within a few ms).
    int64_t now_ms() const;
};

// Ports are handed out in blocks of ten (a finder also asks the nine ports above its own).
constexpr int E2ePortBlock = 10;
// The first of ten free UDP ports, this process's until it ends: no parallel test process gets them, and they
// lie outside the system's range for port-0 binds. 0 when none could be had.
int e2e_free_udp_port_block();
// The first port of a fresh block.
int e2e_free_udp_port();

// One set of machines; the destructor kills and reaps whatever still runs and removes the folders.
struct E2eLan {
    std::string root;
    int port = 0;
    std::vector<E2eMachine> machines;

    E2eLan();
    ~E2eLan();
    E2eLan(const E2eLan&) = delete;
    E2eLan& operator=(const E2eLan&) = delete;

    // The headless program, or empty when it was not built.
    static std::string program();
    // A machine folder with its settings, its script and links to the shared pictures and sounds.
    int add(const std::string& name, const E2eSettings& settings, const std::string& script);
    void start(int index);
    // The first machine (the host) first, so that the clients' first joins find its port open and the
    // tests' lobby timings hold. False if the host did not come up in time.
    bool start_all();
    // Waits until the machine has ended; false if it still runs after timeout_ms.
    bool wait(int index, int64_t timeout_ms);
    bool wait_all(int64_t timeout_ms);
    void kill_hard(int index);
    bool exited_cleanly(int index) const;
    // How much later than the first machine this one was started.
    int64_t launch_lag_ms(int index) const;
    std::string output_text(int index) const;
    E2eOutput output(int index) const;
    // Waits until the machine has printed a line that starts with prefix; false on timeout.
    bool wait_for_line(int index, const std::string& prefix, int64_t timeout_ms) const;
    // Waits until one of the machine's dumps satisfies ready; false on timeout.
    bool wait_for_dump(int index, const std::function<bool(const E2eDump&)>& ready, int64_t timeout_ms) const;
    // Waits until the machine has dumped at or after t, ms on its own clock: it has run that long, however busy
    // this machine is.
    bool wait_for_own_ms(int index, int64_t t, int64_t timeout_ms) const;
};

// The y of a click on the lobby row of position code in a window of this height.
int e2e_lobby_row_y(int height, int code);
