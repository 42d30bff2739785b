// BMP and WAV writing, and reading back the speech synthesiser's WAV output.
#include "files.h"

#include <sys/stat.h>

#include <algorithm>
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

namespace {

void put32_be(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(v >> shift & 0xFF);
}

uint32_t crc32_of(const uint8_t* data, size_t len)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < len; i++) {
        crc ^= data[i];
        for (int k = 0; k < 8; k++) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body)
{
    put32_be(out, (uint32_t)body.size());
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32_be(out, crc32_of(out.data() + start, out.size() - start));
}

} // namespace

bool png_write(const std::string& path, const uint32_t* pixels, int width, int height)
{
    // Each row: filter byte 0, then R, G, B, A.
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        for (int x = 0; x < width; x++) {
            uint32_t p = pixels[(size_t)y * width + x];
            for (int shift : {16, 8, 0, 24}) raw.push_back(p >> shift & 0xFF);
        }
    }
    // A zlib stream of stored blocks, at most 65535 bytes each.
    std::vector<uint8_t> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        z.push_back(last ? 1 : 0);
        put16(z, (uint32_t)n);
        put16(z, (uint32_t)(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + (long)at, raw.begin() + (long)(at + n));
        at += n;
        if (last) break;
    }
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    put32_be(z, b << 16 | a);

    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put32_be(header, (uint32_t)width);
    put32_be(header, (uint32_t)height);
    for (uint8_t v : {8, 6, 0, 0, 0}) header.push_back(v); // 8 bits, RGBA, deflate, no filter, no interlace
    png_chunk(out, "IHDR", header);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    return file_write(path, out);
}

bool dir_make(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}
