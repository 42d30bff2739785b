// Screenshots on stb_image_write: the folder, a name by date and time, the picture's rows as shown.
#include "shell/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "shell/platform.h"

// The library's own code is not held to our warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Called by the PNG encoder with the vector passed as context. It appends, so output in several
// pieces joins up in order.
void append_bytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

std::string screenshot_name(const std::tm& t, int tries)
{
    char name[64];
    size_t n = strftime(name, sizeof name, "Skarvel-%Y-%m-%d-%H%M%S", &t);
    std::string out(name, n);
    if (tries > 1) {
        out += '-';
        out += std::to_string(tries);
    }
    out += ".png";
    return out;
}

// The PNG is built whole in memory before the file is opened, so a failed encoding leaves no file
// behind. An existing file at the path is overwritten; screenshot_save looks for a free name
// first.
bool screenshot_write_png(const std::string& path, const uint32_t* pixels, int width, int height, bool flipped)
{
    if (!pixels || width <= 0 || height <= 0) return false;
    // Widened to size_t before multiplying, so a large picture does not overflow an int.
    std::vector<unsigned char> rgb((size_t)width * height * 3);
    for (int y = 0; y < height; y++) {
        // Flipped with a height of 480, output row 0 reads source row 479.
        const uint32_t* row = pixels + (size_t)(flipped ? height - 1 - y : y) * width;
        unsigned char* out = rgb.data() + (size_t)y * width * 3;
        for (int x = 0; x < width; x++) {
            // Each cast keeps the low byte: 0x203040 is stored as 0x20, 0x30, 0x40, and the top
            // byte is dropped.
            out[3 * x] = (unsigned char)(row[x] >> 16);
            out[3 * x + 1] = (unsigned char)(row[x] >> 8);
            out[3 * x + 2] = (unsigned char)row[x];
        }
    }
    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(append_bytes, &png, width, height, 3, rgb.data(), width * 3)) return false;
    // Written through the standard library, which takes the path as it is on every system.
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
    // Closed even after a short write. Buffered bytes may reach the disk only here, so a failed
    // close counts as a failed save.
    return fclose(f) == 0 && ok;
}

std::string screenshot_dir()
{
    std::string pictures = platform_pictures_dir();
    return pictures.empty() ? "" : (std::filesystem::path(pictures) / "Skarvel").string();
}

std::string screenshot_path_for_player(const std::string& path)
{
#ifndef _WIN32
    // The home folder as a shell writes it, so the message line has room for the rest.
    const char* home = getenv("HOME");
    size_t n = home ? strlen(home) : 0;
    // The character after the home folder must be a slash or the end: with HOME=/home/a, /home/a/x
    // becomes ~/x while /home/ab/x stays whole. A HOME of "/" is not shortened.
    if (n > 1 && path.compare(0, n, home) == 0 && (path.size() == n || path[n] == '/')) {
        std::string shown = "~";
        shown.append(path, n, std::string::npos);
        return shown;
    }
#endif
    return path;
}

std::string screenshot_save(const uint32_t* pixels, int width, int height, bool flipped, std::string* error)
{
    namespace fs = std::filesystem;
    if (platform_pictures_dir().empty()) {
        *error = "no pictures folder (HOME is not set)";
        return "";
    }
    fs::path dir = screenshot_dir();
    std::error_code ec;
    // A folder that is there already is no error, so this runs before every save.
    fs::create_directories(dir, ec);
    if (ec) {
        *error = "cannot make " + dir.string() + ": " + ec.message();
        return "";
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // The time is read once, before the loop, so the tries differ only in their suffix. Names 1 to
    // 99 are tried.
    for (int tries = 1; tries < 100; tries++) {
        std::string name = screenshot_name(local, tries);
        fs::path path = dir / name;
        if (fs::exists(path, ec)) continue;
        // A failed write ends the search, since only a taken name is a reason to try the next. The
        // caller gets the bare name, not the path.
        if (screenshot_write_png(path.string(), pixels, width, height, flipped)) return name;
        *error = "cannot write " + path.string();
        return "";
    }
    *error = "too many screenshots in one second";
    return "";
}
