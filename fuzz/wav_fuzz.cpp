// Fuzzes the game's WAV reading and conversion to the sound device's format.
#include <vector>

#include "fuzz_input.h"
#include "shell/wav_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> pcm;
    bool ok = wav_convert(data, size, &pcm);
    fuzz_check(ok == !pcm.empty());
    // The device takes 16-bit mono samples: whole samples only.
    fuzz_check(pcm.size() % 2 == 0);
    return 0;
}
