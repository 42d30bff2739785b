// Reads and writes the settings file: eleven whitespace-separated words and numbers in a fixed order, then
// `key value` lines. Values out of range fall back to their defaults with a warning; nothing is cut to fit.
#include "world/config.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "world/text.h"
#include "world/world.h"

std::vector<std::string> g_config_lines;

const Resolution Resolutions[3] = {{634, 436}, {794, 556}, {1018, 724}};

const char* const BotLevelNames[BotLevelCount] = {"off", "easy", "normal", "hard"};

int bot_level_from_name(const char* word)
{
    for (int k = 0; k < BotLevelCount; k++)
        if (strcmp(word, BotLevelNames[k]) == 0) return k;
    return -1;
}

namespace {

constexpr int DefaultMaxPlayers = 1;
constexpr int DefaultResolution = 1;
constexpr int DefaultClockStep = 10;
constexpr const char* DefaultNames[3] = {"Player", "One", "Skater"};
constexpr const char* DefaultHost = "localhost";
constexpr const char* NameItems[3] = {"first name", "second name", "nick"};

struct Reader {
    const char* p;
};

void skip_space(Reader& r)
{
    while (*r.p != '\0' && isspace((unsigned char)*r.p)) r.p++;
}

// One whole word, however long; the caller decides whether it fits.
bool read_word(Reader& r, std::string* word)
{
    skip_space(r);
    if (*r.p == '\0') return false;
    const char* start = r.p;
    while (*r.p != '\0' && !isspace((unsigned char)*r.p)) r.p++;
    word->assign(start, (size_t)(r.p - start));
    skip_space(r);
    return true;
}

// One signed decimal; stops at the first character that is not a digit. Saturates at the i64 range's
// safe end, so a huge number stays huge and is refused rather than wrapped into a valid one.
bool read_int(Reader& r, int64_t* dst)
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
    if (value > (int64_t)INT32_MAX + 1) value = (int64_t)INT32_MAX + 1;
    *dst = negative ? -value : value;
    r.p = q;
    skip_space(r);
    return true;
}

void warn(ConfigWarnings* warnings, const std::string& text)
{
    if (warnings) warnings->push_back(text);
}

// A word from the file as a warning shows it: on one short line of plain text whatever the file holds, so a
// file of binary garbage neither writes control bytes to the terminal nor floods it.
std::string in_quotes(const std::string& word)
{
    constexpr size_t Shown = 40; // characters of the warning, escapes included
    std::string out = "'";
    size_t i = 0;
    for (; i < word.size() && out.size() <= Shown; i++) {
        unsigned char c = (unsigned char)word[i];
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += (char)c;
        } else if (c >= 0x20 && c <= 0x7E) {
            out += (char)c;
        } else {
            char hex[5];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (i < word.size()) out += "...";
    out += "'";
    if (i < word.size()) out += " (" + std::to_string(word.size()) + " bytes)";
    return out;
}

// A numeric item: in [lo, hi] it is taken, else its default with a warning.
int32_t checked(int64_t value, int64_t lo, int64_t hi, int32_t fallback, const char* what, const char* range,
                ConfigWarnings* warnings)
{
    if (value >= lo && value <= hi) return (int32_t)value;
    warn(warnings,
         std::string(what) + " " + std::to_string(value) + " is not " + range + "; using " + std::to_string(fallback));
    return fallback;
}

// One part of a classic dotted address: decimal, 0x hexadecimal or 0 octal.
bool dotted_part(const char*& p, uint64_t* value)
{
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
        if (!isxdigit((unsigned char)*p)) return false;
    } else if (p[0] == '0') {
        base = 8;
    }
    if (!isxdigit((unsigned char)*p)) return false;
    uint64_t v = 0;
    while (isxdigit((unsigned char)*p)) {
        int d = isdigit((unsigned char)*p) ? *p - '0' : (tolower((unsigned char)*p) - 'a' + 10);
        if (d >= base) return false;
        v = v * (uint64_t)base + (uint64_t)d;
        if (v > 0xFFFFFFFFu) return false;
        p++;
    }
    *value = v;
    return true;
}

// The forms players may type ("10.1.2.3", "10.1", "0x7f.1"): up to four parts, the last one filling the
// bytes the others leave.
bool dotted_valid(const char* text)
{
    uint64_t parts[4];
    int n = 0;
    const char* p = text;
    while (true) {
        if (n == 4 || !dotted_part(p, &parts[n])) return false;
        n++;
        if (*p == '\0') break;
        if (*p != '.') return false;
        p++;
    }
    for (int i = 0; i < n - 1; i++) {
        if (parts[i] > 255) return false;
    }
    return parts[n - 1] <= (0xFFFFFFFFull >> (8 * (n - 1)));
}

// Letters, digits and hyphens in dot-separated labels of up to 63, starting with a letter as the client
// expects of a name.
bool name_form_valid(const char* text)
{
    if (!isalpha((unsigned char)text[0])) return false;
    size_t label = 0;
    for (const char* p = text; *p; p++) {
        if (*p == '.') {
            if (label == 0) return false;
            label = 0;
        } else if (isalnum((unsigned char)*p) || *p == '-') {
            if (++label > 63) return false;
        } else {
            return false;
        }
    }
    return true;
}

void name_item(const std::string& word, char* dst, size_t cap, int item, ConfigWarnings* warnings)
{
    if (config_name_valid(word.c_str())) {
        text_copy(dst, cap, word.c_str());
        return;
    }
    warn(warnings, std::string(NameItems[item]) + " " + in_quotes(word) +
                       " is not one word of up to 15 plain characters; using " + DefaultNames[item]);
    text_copy(dst, cap, DefaultNames[item]);
}

// A key line: the key, white space, the value (the rest of the line).
struct ConfigKey {
    const char* name;
    // Takes the value; false when it is not one the key accepts.
    bool (*read)(const std::string& value, Config& c, int action);
    // The value as the file holds it; empty when the key is at its default.
    std::string (*write)(const Config& c, int action);
    int action = -1; // the binding keys': which action
};

// A whole number lo..hi in plain digits, for the server's keys.
bool read_count(const std::string& v, int32_t lo, int32_t hi, int32_t* out)
{
    if (v.empty() || v.size() > 9) return false;
    for (char ch : v) {
        if (ch < '0' || ch > '9') return false;
    }
    long n = std::stol(v);
    if (n < lo || n > hi) return false;
    *out = (int32_t)n;
    return true;
}

std::string write_count(int32_t value)
{
    return value > 0 ? std::to_string(value) : std::string();
}

const ConfigKey PlainKeys[] = {
    {"scale", [](const std::string& v, Config& c, int) { return config_scale_from_name(v.c_str(), &c.scale); },
     [](const Config& c, int) {
         return c.scale == ScaleFit || c.scale < 0 || c.scale > 2 ? std::string()
                                                                  : std::string(ScaleModeNames[c.scale]);
     }},
    {"fullscreen",
     [](const std::string& v, Config& c, int) {
         if (v != "0" && v != "1") return false;
         c.fullscreen = v == "1";
         return true;
     },
     [](const Config& c, int) { return c.fullscreen ? std::string("1") : std::string(); }},
    {"data",
     [](const std::string& v, Config& c, int) {
         if (v.empty() || v.size() >= sizeof c.data_dir) return false;
         text_copy(c.data_dir, v.c_str());
         return true;
     },
     [](const Config& c, int) { return std::string(c.data_dir); }},
    // Without the key only people play, as in files from before computer players.
    {"bots",
     [](const std::string& v, Config& c, int) {
         int level = bot_level_from_name(v.c_str());
         if (level < 0) return false;
         c.bots = level;
         return true;
     },
     [](const Config& c, int) {
         return c.bots > BotOff && c.bots < BotLevelCount ? std::string(BotLevelNames[c.bots]) : std::string();
     }},
    {"classic",
     [](const std::string& v, Config& c, int) {
         c.classic = v == "1" ? 1 : 0;
         return v == "1" || v == "0";
     },
     [](const Config& c, int) { return std::string(c.classic ? "1" : ""); }},
    {"server_fps", [](const std::string& v, Config& c, int) { return read_count(v, 1, ServerFpsMax, &c.server_fps); },
     [](const Config& c, int) { return write_count(c.server_fps); }},
    {"min_players", [](const std::string& v, Config& c, int) { return read_count(v, 1, MaxPlayers, &c.min_players); },
     [](const Config& c, int) { return write_count(c.min_players); }},
    {"lobby_seconds",
     [](const std::string& v, Config& c, int) { return read_count(v, 1, ServerSecondsMax, &c.lobby_seconds); },
     [](const Config& c, int) { return write_count(c.lobby_seconds); }},
    {"break_seconds",
     [](const std::string& v, Config& c, int) { return read_count(v, 1, ServerSecondsMax, &c.break_seconds); },
     [](const Config& c, int) { return write_count(c.break_seconds); }},
    {"record",
     [](const std::string& v, Config& c, int) {
         if (v != "0" && v != "1") return false;
         c.record = v == "1";
         return true;
     },
     [](const Config& c, int) { return c.record ? std::string() : std::string("0"); }},
    {"replays_kept",
     [](const std::string& v, Config& c, int) {
         if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) return false;
         c.replays_kept = std::stoi(v);
         return true;
     },
     [](const Config& c, int) { return c.replays_kept == 50 ? std::string() : std::to_string(c.replays_kept); }},
};

// The plain keys, then bind_ACTION and pad_ACTION for every action. Built in place once, so the names the
// keys point at never move.
struct KeyTable {
    std::string names[2 * ActionCount];
    std::vector<ConfigKey> keys;
    KeyTable() : keys(std::begin(PlainKeys), std::end(PlainKeys))
    {
        for (int a = 0; a < ActionCount; a++) {
            names[2 * a] = std::string("bind_") + action_name(a);
            names[2 * a + 1] = std::string("pad_") + action_name(a);
            keys.push_back({names[2 * a].c_str(),
                            [](const std::string& v, Config& c, int action) {
                                return bindings_read_keys(&c.bindings, action, v);
                            },
                            [](const Config& c, int action) { return bindings_write_keys(c.bindings, action); }, a});
            keys.push_back({names[2 * a + 1].c_str(),
                            [](const std::string& v, Config& c, int action) {
                                return bindings_read_pads(&c.bindings, action, v);
                            },
                            [](const Config& c, int action) { return bindings_write_pads(c.bindings, action); }, a});
        }
    }
};

const std::vector<ConfigKey>& config_keys()
{
    static const KeyTable table;
    return table.keys;
}

const ConfigKey* key_named(const std::string& name)
{
    for (const ConfigKey& k : config_keys()) {
        if (name == k.name) return &k;
    }
    return nullptr;
}

std::string trimmed(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a])) a++;
    while (b > a && isspace((unsigned char)s[b - 1])) b--;
    return s.substr(a, b - a);
}

// The key of a line, or "" for a blank or comment line.
std::string key_of(const std::string& line, std::string* value)
{
    std::string t = trimmed(line);
    if (t.empty() || t[0] == '#') return "";
    size_t space = 0;
    while (space < t.size() && !isspace((unsigned char)t[space])) space++;
    if (value) *value = trimmed(t.substr(space));
    return t.substr(0, space);
}

void read_key_lines(const char* rest, ConfigWarnings* warnings)
{
    const char* p = rest;
    while (*p) {
        const char* end = strchr(p, '\n');
        if (!end) end = p + strlen(p);
        std::string line(p, (size_t)(end - p));
        // A CRLF file's line ends, however many: what --save writes must read back the same.
        while (!line.empty() && line.back() == '\r') line.pop_back();
        p = *end ? end + 1 : end;
        g_config_lines.push_back(line);
        std::string value;
        const ConfigKey* key = key_named(key_of(line, &value));
        if (key && !key->read(value, g_world.config, key->action)) {
            warn(warnings,
                 std::string(key->name) + " " + in_quotes(value) + " is not a value it takes; using the default");
        }
    }
}

} // namespace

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

bool config_apply_line(const std::string& line, std::string* why)
{
    std::string value;
    std::string name = key_of(line, &value);
    const ConfigKey* key = key_named(name);
    if (!key) {
        *why = "there is no settings key " + in_quotes(name);
        return false;
    }
    if (!key->read(value, g_world.config, key->action)) {
        *why = name + " " + in_quotes(value) + " is not a value it takes";
        return false;
    }
    return true;
}

std::vector<std::string> config_key_names()
{
    std::vector<std::string> names;
    // The binding keys are documented as one pattern each.
    for (const ConfigKey& k : PlainKeys) names.push_back(k.name);
    names.push_back("bind_ACTION");
    names.push_back("pad_ACTION");
    return names;
}

bool config_name_valid(const char* word)
{
    size_t n = strlen(word);
    if (n < 1 || n > 15) return false;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)word[i];
        if (c <= 32 || c > 126) return false; // the 12-pixel font has no glyphs above 127
    }
    return true;
}

bool config_host_valid(const char* host_text)
{
    size_t n = strlen(host_text);
    if (n < 1 || n > 127) return false;
    return isdigit((unsigned char)host_text[0]) ? dotted_valid(host_text) : name_form_valid(host_text);
}

bool config_port_valid(int64_t port)
{
    return port >= 1 && port <= 65535;
}

bool config_set_resolution(int64_t resolution)
{
    if (resolution < 0 || resolution > 2) return false;
    g_world.config.resolution = (int32_t)resolution;
    g_world.config.width = Resolutions[resolution].width;
    g_world.config.height = Resolutions[resolution].height;
    return true;
}

void config_parse(const char* text, ConfigWarnings* warnings)
{
    Reader r{text};
    Config& c = g_world.config;
    c.bindings = bindings_default();
    g_config_lines.clear();
    std::string word;
    int64_t n = 0;
    // Each item only runs if every earlier one was read; an unread item keeps its value.
    bool more = true;
    for (int i = 0; i < 3 && more; i++) {
        char* names[3] = {c.name_a, c.name_b, c.nick};
        if ((more = read_word(r, &word))) name_item(word, names[i], sizeof c.nick, i, warnings);
    }
    if (more && (more = read_int(r, &n))) c.unused_1 = (int32_t)std::clamp<int64_t>(n, INT32_MIN, INT32_MAX);
    if (more && (more = read_int(r, &n))) c.unused_2 = (int32_t)std::clamp<int64_t>(n, INT32_MIN, INT32_MAX);
    if (more && (more = read_word(r, &word))) {
        if (config_host_valid(word.c_str())) {
            text_copy(c.host_name, word.c_str());
        } else {
            warn(warnings, "host " + in_quotes(word) + " is not a host name or a dotted address; using " + DefaultHost);
            text_copy(c.host_name, DefaultHost);
        }
    }
    if (more && (more = read_int(r, &n))) c.port = checked(n, 1, 65535, DefaultPort, "port", "1-65535", warnings);
    if (more && (more = read_int(r, &n))) {
        // 0 or less joins as a client.
        c.max_players = checked(n, INT32_MIN, MaxPlayersSetting, DefaultMaxPlayers, "players", "16 or less", warnings);
    }
    if (more && (more = read_int(r, &n))) c.sound_on = n != 0;
    if (more && (more = read_int(r, &n))) {
        c.resolution = checked(n, 0, 2, DefaultResolution, "window size", "0, 1 or 2", warnings);
    }
    if (more && (more = read_int(r, &n))) {
        c.clock_step = checked(n, 0, MaxClockStep, DefaultClockStep, "clock step", "0-1200000", warnings);
    }
    if (more) read_key_lines(r.p, warnings);
    // Unread items are zero, which the table holds; a value set in memory is taken as it is when it fits.
    if (!config_set_resolution(c.resolution)) config_set_resolution(DefaultResolution);
}

void config_defaults()
{
    g_world.config = Config{};
    config_parse(DefaultConfigText);
}

bool config_load(const char* path, ConfigWarnings* warnings)
{
    FILE* f = fopen(path, "rb");
    if (!f) {
        config_defaults();
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        text.append(chunk, n);
        if (text.size() > (1u << 20)) break; // a settings file is a few lines; stop reading junk
    }
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        config_defaults();
        return false;
    }
    // A NUL inside the file ends the text, as it would end a line read by the C library.
    g_world.config = Config{};
    config_parse(text.c_str(), warnings);
    return true;
}

std::string config_text()
{
    const Config& c = g_world.config;
    std::string out;
    for (const char* word : {c.name_a, c.name_b, c.nick}) out += std::string(word) + "\n";
    for (int32_t v : {c.unused_1, c.unused_2}) out += std::to_string(v) + "\n";
    out += std::string(c.host_name) + "\n";
    for (int32_t v : {c.port, c.max_players, c.sound_on, c.resolution, c.clock_step}) out += std::to_string(v) + "\n";
    // Known keys where they stood, with their values now; other lines as they were; new keys last.
    std::vector<const ConfigKey*> written;
    for (const std::string& line : g_config_lines) {
        const ConfigKey* key = key_named(key_of(line, nullptr));
        if (!key) {
            out += line + "\n";
            continue;
        }
        bool again = false;
        for (const ConfigKey* w : written) again = again || w == key;
        std::string value = key->write(c, key->action);
        if (!again && !value.empty()) out += std::string(key->name) + " " + value + "\n";
        written.push_back(key);
    }
    for (const ConfigKey& key : config_keys()) {
        bool done = false;
        for (const ConfigKey* w : written) done = done || w == &key;
        std::string value = key.write(c, key.action);
        if (!done && !value.empty()) out += std::string(key.name) + " " + value + "\n";
    }
    return out;
}

bool config_write(const char* path, std::string* error)
{
    std::error_code ec;
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
    std::string text = config_text();
    // Written beside the old file and moved over it, so a failed write never leaves half a file.
    std::string temporary = std::string(path) + ".new";
    FILE* f = fopen(temporary.c_str(), "wb");
    bool ok = f && fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f) ok = fclose(f) == 0 && ok;
    if (ok) {
        std::filesystem::rename(temporary, p, ec);
        ok = !ec;
    }
    if (!ok) {
        if (error) *error = std::string("cannot write ") + path + ": " + (ec ? ec.message() : strerror(errno));
        std::filesystem::remove(temporary, ec);
    }
    return ok;
}

bool config_nick_from_user(const char* user, char out[16])
{
    char nick[16];
    int n = 0;
    for (const char* c = user ? user : ""; *c != '\0' && n < 15; c++) {
        if (*c == ' ') nick[n++] = '_';
        else if (*c > 32 && *c <= 126) nick[n++] = *c;
    }
    if (n == 0) return false;
    nick[n] = '\0';
    memcpy(out, nick, (size_t)n + 1);
    return true;
}

bool config_nick_is_default()
{
    return strcmp(g_world.config.nick, DefaultNames[2]) == 0;
}

