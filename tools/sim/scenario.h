// The scenario file of skarvel-sim: settings, seats and frames, parsed whole before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Seat {
    int slot;
    int code;
    std::string nick;
    int bot_level = 0; // a BotLevel: 0 for a person, whose bits the frame lines give
};

struct ScenarioStep {
    enum class Kind { Frame, Shot } kind;
    int64_t ms = 0;
    std::vector<int> bits; // one per player
    bool space = false;
    std::string path; // Shot
};

struct Scenario {
    int players = 0;
    int clock_step = 10;
    int resolution = 1;
    bool overlay = false; // shots show the hint overlay
    std::vector<Seat> seats;
    std::vector<ScenarioStep> steps;
};

// False with "line N: reason" in *error for the first malformed line.
bool scenario_parse(const std::string& text, Scenario* scenario, std::string* error);
