// Reads a PNG for the tests that check what the game saved: 0x00RRGGBB pixels, row 0 at the top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#include <stb_image.h>
#pragma GCC diagnostic pop

struct PngFile {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// Empty (0 x 0) when the file is missing or no PNG.
inline PngFile png_read(const std::string& path)
{
    PngFile png;
    int channels = 0;
    unsigned char* data = stbi_load(path.c_str(), &png.width, &png.height, &channels, 3);
    if (!data) return PngFile{};
    png.pixels.resize((size_t)png.width * png.height);
    for (size_t i = 0; i < png.pixels.size(); i++) {
        png.pixels[i] = (uint32_t)data[3 * i] << 16 | (uint32_t)data[3 * i + 1] << 8 | data[3 * i + 2];
    }
    stbi_image_free(data);
    return png;
}
