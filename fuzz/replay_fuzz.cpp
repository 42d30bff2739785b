// Fuzzes the replay reader and its playback: any bytes are refused with a sentence, or read and played through
// the host's steps without harm.
#include <string>

#include "fuzz_input.h"
#include "match/replay.h"
#include "world/config.h"
#include "world/world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Replay* replay = new Replay();
    std::string error;
    config_defaults();
    if (!replay_parse(data, size, replay, &error)) {
        fuzz_check(!error.empty() && error.back() == '.' && error.find('\n') == std::string::npos);
        return 0;
    }
    ReplayCursor cursor;
    replay_restart(*replay, &cursor);
    FrameStart start;
    // Enough frames for every kind of record; a longer file plays the same steps again.
    for (int f = 0; f < 2000 && replay_step(*replay, &cursor, &start); f++) {
    }
    fuzz_check(cursor.hashes_equal <= cursor.hashes_checked);
    return 0;
}
