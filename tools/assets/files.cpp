// BMP and WAV writing, and reading back the speech synthesiser's WAV output.
#include "files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(v & 0xFF);
    out.push_back(v >> 8 & 0xFF);
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

uint32_t get16(const uint8_t* p)
{
    return p[0] | p[1] << 8;
}

uint32_t get32(const uint8_t* p)
{
    return get16(p) | get16(p + 2) << 16;
}

bool file_write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    return ok;
}

} // namespace

bool bmp_write(const std::string& path, const uint32_t* pixels, int width, int height)
{
    constexpr uint32_t HeaderBytes = 54;
    uint32_t data = (uint32_t)width * (uint32_t)height * 3;
    std::vector<uint8_t> out;
    out.reserve(HeaderBytes + data);
    out.push_back('B');
    out.push_back('M');
    put32(out, HeaderBytes + data);
    put32(out, 0);
    put32(out, HeaderBytes);
    put32(out, 40);
    put32(out, (uint32_t)width);
    put32(out, (uint32_t)height);
    put16(out, 1);  // planes
    put16(out, 24); // bits per pixel
    put32(out, 0);  // no compression
    put32(out, data);
    put32(out, 2835); // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (size_t i = 0; i < (size_t)width * height; i++) {
        out.push_back(pixels[i] & 0xFF);
        out.push_back(pixels[i] >> 8 & 0xFF);
        out.push_back(pixels[i] >> 16 & 0xFF);
    }
    return file_write(path, out);
}

bool wav_write(const std::string& path, const std::vector<float>& samples)
{
    uint32_t data = (uint32_t)samples.size() * 2;
    std::vector<uint8_t> out;
    out.reserve(44 + data);
    for (char c : {'R', 'I', 'F', 'F'}) out.push_back(c);
    put32(out, 36 + data);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) out.push_back(c);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, WavRate);
    put32(out, WavRate * 2);
    put16(out, 2);
    put16(out, 16);
    for (char c : {'d', 'a', 't', 'a'}) out.push_back(c);
    put32(out, data);
    for (float s : samples) {
        float v = std::fmax(-1.0f, std::fmin(1.0f, s));
        put16(out, (uint32_t)(uint16_t)(int16_t)std::lround(v * 32767.0f));
    }
    return file_write(path, out);
}

bool wav_read(const std::string& path, std::vector<float>& samples, int& rate)
{
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(f);
    if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    int channels = 0, bits = 0;
    rate = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        uint32_t size = get32(bytes.data() + pos + 4);
        const uint8_t* body = bytes.data() + pos + 8;
        // Streamed output may leave the data size unset; take what is there.
        size_t avail = bytes.size() - pos - 8;
        if (size > avail) size = (uint32_t)avail;
        if (memcmp(bytes.data() + pos, "fmt ", 4) == 0 && size >= 16) {
            if (get16(body) != 1) return false;
            channels = (int)get16(body + 2);
            rate = (int)get32(body + 4);
            bits = (int)get16(body + 14);
        } else if (memcmp(bytes.data() + pos, "data", 4) == 0) {
            if (channels < 1 || bits != 16 || rate <= 0) return false;
            size_t frames = size / (2 * channels);
            samples.resize(frames);
            for (size_t i = 0; i < frames; i++) samples[i] = (float)(int16_t)get16(body + i * 2 * channels) / 32768.0f;
            return true;
        }
        pos += 8 + size + (size & 1);
    }
    return false;
}

bool dir_make(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}
