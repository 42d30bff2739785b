// The user's pictures folder, where screenshots go. Shared by both platforms.
#include "shell/platform.h"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>

std::string platform_pictures_dir()
{
    // Honoured here too, so one setting moves the screenshots on every system.
    const char* xdg = getenv("XDG_PICTURES_DIR");
    if (xdg && *xdg) return xdg;
    PWSTR wide = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &wide) == S_OK) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
        if (n > 1) {
            out.assign((size_t)n - 1, '\0');
            WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
        }
    }
    CoTaskMemFree(wide);
    return out;
}

#else
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// XDG_PICTURES_DIR="$HOME/Bilder" as xdg-user-dirs writes it into ~/.config/user-dirs.dirs; "" when absent.
std::string user_dirs_pictures(const std::string& home)
{
    const char* config = getenv("XDG_CONFIG_HOME");
    std::string file = (config && config[0] == '/') ? std::string(config) : home + "/.config";
    FILE* f = fopen((file + "/user-dirs.dirs").c_str(), "r");
    if (!f) return "";
    std::string found;
    char line[1024];
    const char* key = "XDG_PICTURES_DIR=\"";
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, key, strlen(key)) != 0) continue;
        std::string value(line + strlen(key));
        size_t end = value.find('"');
        if (end == std::string::npos) continue;
        value.resize(end);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        if (!value.empty() && value[0] == '/') found = value;
    }
    fclose(f);
    return found;
}

} // namespace

std::string platform_pictures_dir()
{
    // The base directory rules ignore a relative value.
    const char* xdg = getenv("XDG_PICTURES_DIR");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = getenv("HOME");
    if (!home || !*home) return "";
    std::string listed = user_dirs_pictures(home);
    return listed.empty() ? std::string(home) + "/Pictures" : listed;
}
#endif
