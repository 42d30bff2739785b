// Fuzzes the bitmap loader on a memory file, into buffers of exactly the catalogue's sizes.
#include <cstdio>
#include <vector>

#include "fuzz_input.h"
#include "render/bitmaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    // The first byte picks a destination size; the rest is the file.
    static const size_t Sizes[] = {256, ImagePixels, (size_t)TextFontWidth * TextFontHeight, 1, 4097};
    size_t count = Sizes[data[0] % (sizeof Sizes / sizeof Sizes[0])];
    std::vector<uint8_t> file(data + 1, data + size);
    // Exactly count pixels: AddressSanitizer sees any write past them.
    std::vector<uint32_t> pixels(count, 0xDEADBEEFu);
    FILE* f = file.empty() ? fopen("/dev/null", "rb") : fmemopen(file.data(), file.size(), "rb");
    fuzz_check(f != nullptr);
    load_bitmap_stream(f, pixels.data(), count);
    fclose(f);
    size_t given = file.size() > 54 ? (file.size() - 54) / 3 : 0;
    for (size_t i = 0; i < count; i++) {
        fuzz_check(pixels[i] <= 0xFFFFFFu);
        // What the file lacks stays zero.
        if (i >= given) fuzz_check(pixels[i] == 0);
    }
    return 0;
}
