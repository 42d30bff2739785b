// Entry point of the game: the window's flags, then the program's life.
#include <cstdio>
#include <cstring>
#include <string>

#include "shell/driver.h"
#include "world/config.h"

namespace {

constexpr const char* Usage = "Usage: skarvel [--scale fit|integer|smooth] [--fullscreen]\n";

// --scale MODE (or --scale=MODE) and --fullscreen, as settings over the file's; false on anything else.
bool read_flags(int argc, char** argv, std::vector<std::pair<std::string, std::string>>* overrides)
{
    for (int i = 1; i < argc; i++) {
        std::string arg = argv[i];
        if (arg == "--fullscreen") {
            overrides->push_back({"fullscreen", "1"});
            continue;
        }
        std::string mode;
        if (arg == "--scale" && i + 1 < argc) {
            mode = argv[++i];
        } else if (arg.rfind("--scale=", 0) == 0) {
            mode = arg.substr(8);
        } else {
            fprintf(stderr, "skarvel: unknown option '%s'\n%s", arg.c_str(), Usage);
            return false;
        }
        int32_t checked;
        if (!config_scale_from_name(mode.c_str(), &checked)) {
            fprintf(stderr, "skarvel: --scale takes fit, integer or smooth, not '%s'\n%s", mode.c_str(), Usage);
            return false;
        }
        overrides->push_back({"scale", mode});
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> overrides;
    if (!read_flags(argc, argv, &overrides)) return 2;
    return program_run(overrides);
}
