// Reads the settings file: eleven whitespace-separated words and numbers in a fixed order.
#include "world/config.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "world/text.h"

Config g_config;

const Resolution Resolutions[3] = {{634, 436}, {794, 556}, {1018, 724}};

namespace {

struct Reader {
    const char* p;
};

void skip_space(Reader& r)
{
    while (*r.p != '\0' && isspace((unsigned char)*r.p)) r.p++;
}

// One word into dst, cut to its field; the whole word is consumed either way.
bool read_word(Reader& r, char* dst, size_t cap)
{
    skip_space(r);
    if (*r.p == '\0') return false;
    const char* start = r.p;
    while (*r.p != '\0' && !isspace((unsigned char)*r.p)) r.p++;
    text_copy_n(dst, cap, start, (size_t)(r.p - start));
    skip_space(r);
    return true;
}

// One signed decimal; stops at the first character that is not a digit. Saturates at the i32 range.
bool read_int(Reader& r, int32_t* dst)
{
    skip_space(r);
    const char* q = r.p;
    bool negative = false;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        q++;
    }
    if (!isdigit((unsigned char)*q)) return false;
    int64_t value = 0;
    while (isdigit((unsigned char)*q)) {
        if (value <= INT32_MAX) value = value * 10 + (*q - '0');
        q++;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    *dst = (int32_t)value;
    r.p = q;
    skip_space(r);
    return true;
}

void apply_resolution()
{
    if (g_config.resolution < 0 || g_config.resolution > 2) g_config.resolution = 1;
    if (g_config.max_players > MaxPlayersSetting) g_config.max_players = MaxPlayersSetting;
    g_config.width = Resolutions[g_config.resolution].width;
    g_config.height = Resolutions[g_config.resolution].height;
}

// `key value` lines after the eleven items: the window's two keys; other lines are skipped.
void read_key_lines(const char* p)
{
    while (*p) {
        const char* end = strchr(p, '\n');
        if (!end) end = p + strlen(p);
        std::string line(p, (size_t)(end - p));
        p = *end ? end + 1 : end;
        char key[32] = "", value[32] = "";
        if (sscanf(line.c_str(), "%31s %31s", key, value) != 2) continue;
        config_key_set(key, value);
    }
}

} // namespace

bool config_key_set(const char* key, const char* value)
{
    if (strcmp(key, "scale") == 0) return config_scale_from_name(value, &g_config.scale);
    if (strcmp(key, "fullscreen") == 0 && (strcmp(value, "0") == 0 || strcmp(value, "1") == 0)) {
        g_config.fullscreen = value[0] == '1';
        return true;
    }
    return false;
}

void config_parse(const char* text)
{
    Reader r{text};
    Config& c = g_config;
    // Each item only runs if every earlier one was read.
    bool all = read_word(r, c.name_a, sizeof c.name_a) && read_word(r, c.name_b, sizeof c.name_b) &&
               read_word(r, c.nick, sizeof c.nick) && read_int(r, &c.unused_1) && read_int(r, &c.unused_2) &&
               read_word(r, c.host_name, sizeof c.host_name) && read_int(r, &c.port) && read_int(r, &c.max_players) &&
               read_int(r, &c.sound_on) && read_int(r, &c.resolution) && read_int(r, &c.clock_step);
    if (all) read_key_lines(r.p);
    apply_resolution();
}

bool config_scale_from_name(const char* text, int32_t* mode)
{
    for (int32_t m = 0; m < 3; m++) {
        if (strcmp(text, ScaleModeNames[m]) == 0) {
            *mode = m;
            return true;
        }
    }
    return false;
}

void config_defaults()
{
    memset(&g_config, 0, sizeof g_config);
    config_parse(DefaultConfigText);
}

void config_read()
{
    FILE* f = fopen(ConfigPath, "rb");
    if (!f) {
        config_defaults();
        return;
    }
    std::string text;
    char chunk[4096];
    size_t n;
    bool failed = false;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
        if (text.size() > (1u << 20)) break; // a settings file is a few lines; stop reading junk
    }
    if (ferror(f)) failed = true;
    fclose(f);
    if (failed) {
        config_defaults();
        return;
    }
    // A NUL inside the file ends the text, as it would end a line read by the C library.
    memset(&g_config, 0, sizeof g_config);
    config_parse(text.c_str());
}
