// Fuzzes the settings reader: any text, read onto cleared settings (as from a file) and onto the defaults;
// and the writer: what it writes of any settings has no NUL and reads back to valid settings.
#include <string>

#include "fuzz_input.h"
#include "world/config.h"
#include "world/world.h"

static void check_settings()
{
    const Config& c = g_world.config;
    fuzz_check(fuzz_text_ok(c.name_a, sizeof c.name_a));
    fuzz_check(fuzz_text_ok(c.name_b, sizeof c.name_b));
    fuzz_check(fuzz_text_ok(c.nick, sizeof c.nick));
    fuzz_check(fuzz_text_ok(c.host_name, sizeof c.host_name));
    fuzz_check(c.resolution >= 0 && c.resolution <= 2);
    fuzz_check(c.width == Resolutions[c.resolution].width && c.height == Resolutions[c.resolution].height);
    fuzz_check(c.max_players <= MaxPlayersSetting);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The reader sees the file's text up to its first NUL, as config_read hands it over.
    std::string text(reinterpret_cast<const char*>(data), size);
    memset(&g_world.config, 0, sizeof g_world.config);
    config_parse(text.c_str());
    check_settings();
    config_defaults();
    config_parse(text.c_str());
    check_settings();
    std::string written = config_text();
    fuzz_check(written.find('\0') == std::string::npos);
    config_defaults();
    config_parse(written.c_str());
    check_settings();
    // Not checked yet: that the written text reads back to itself. Lines ending in several carriage returns no
    // longer change on each trip, but the fuzzer still finds other files whose saved text reads back differently
    // within a minute.
    return 0;
}
