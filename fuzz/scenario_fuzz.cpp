// Fuzzes the trace tool's scenario reader: what it accepts is within what the tool can run.
#include <string>

#include "fuzz_input.h"
#include "scenario.h"

// Hands the raw bytes, NULs included, to scenario_parse as one string. A refused text must come
// with an error that starts with "line "; an accepted one must pass each range check below, and a
// failed check traps.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    Scenario s;
    std::string error;
    if (!scenario_parse(text, &s, &error)) {
        fuzz_check(error.rfind("line ", 0) == 0);
        return 0;
    }
    fuzz_check(s.players >= 1 && s.players <= MaxPlayers);
    fuzz_check(s.resolution >= 0 && s.resolution <= 2);
    for (const Seat& seat : s.seats) {
        fuzz_check(seat.slot >= 0 && seat.slot < s.players);
        fuzz_check(seat.code >= 0 && seat.code < MaxPlayers);
        fuzz_check(seat.nick.size() < sizeof(Player::nick));
    }
    // Stays false until a step other than a shot is met, so a shot ahead of the first frame traps.
    bool framed = false;
    for (const ScenarioStep& step : s.steps) {
        if (step.kind == ScenarioStep::Kind::Shot) {
            fuzz_check(framed && !step.path.empty());
            continue;
        }
        framed = true;
        fuzz_check(step.ms >= 0);
        fuzz_check(step.bits.size() == (size_t)s.players);
        for (int b : step.bits) fuzz_check(b >= 0 && b <= 127);
    }
    return 0;
}
