// The platform's folders: where the program is and where the user's settings live. Shared by both platforms.
#include "shell/platform.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>

namespace {

std::string utf8(const wchar_t* wide)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::string out((size_t)n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

std::string platform_program_dir()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    std::string full = utf8(path);
    size_t cut = full.find_last_of("\\/");
    return cut == std::string::npos ? "" : full.substr(0, cut);
}

std::string platform_config_dir()
{
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    if (!appdata || !*appdata) return "";
    return utf8(appdata) + "\\Skarvel";
}

#else
#include <unistd.h>

#include <climits>
#include <cstdlib>

std::string platform_program_dir()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string full(path, (size_t)n);
    size_t cut = full.rfind('/');
    return cut == std::string::npos ? "" : full.substr(0, cut == 0 ? 1 : cut);
}

std::string platform_config_dir()
{
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // The base directory rules ignore a relative value.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/skarvel";
    const char* home = getenv("HOME");
    if (home && *home) return std::string(home) + "/.config/skarvel";
    return "";
}
#endif
