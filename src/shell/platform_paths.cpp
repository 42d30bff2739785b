// The platform's folders: where the program is, where the user's settings live, where screenshots go and
// where a match's rejoin token waits for a restarted client. Shared by both platforms.
#include "shell/platform.h"

#include <cstring>

std::string platform_user_dirs_pictures(const std::string& text, const std::string& home)
{
    std::string found;
    const char* key = "XDG_PICTURES_DIR=\"";
    const size_t key_len = strlen(key);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, key_len, key) != 0) continue;
        std::string value = line.substr(key_len);
        size_t quote = value.find('"');
        if (quote == std::string::npos) continue;
        value.resize(quote);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        // Only an absolute folder; a NUL would cut the path the file functions see.
        if (!value.empty() && value[0] == '/' && value.find('\0') == std::string::npos) found = value;
    }
    return found;
}

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

namespace {

std::string utf8(const wchar_t* wide)
{
    // The length -1 makes the count include the terminating null, so "abc" gives n = 4 and a
    // string of 3 characters. A failed call gives 0 and empty text gives 1; both come back as "".
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return "";
    std::string out((size_t)n - 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

std::string platform_user_name()
{
    wchar_t name[257];
    DWORD n = 257;
    if (GetUserNameW(name, &n) && n > 1) return utf8(name);
    const wchar_t* env = _wgetenv(L"USERNAME");
    return env && *env ? utf8(env) : "";
}

std::string platform_program_dir()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A path too long for the buffer is cut short and returns MAX_PATH, so it counts as a failure
    // and not as a wrong folder.
    if (n == 0 || n >= MAX_PATH) return "";
    std::string full = utf8(path);
    size_t cut = full.find_last_of("\\/");
    // No trailing separator is left, so callers put their own before a file name.
    return cut == std::string::npos ? "" : full.substr(0, cut);
}

std::string platform_config_dir()
{
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    // settings_locate takes "" as no user folder and falls back to ConfigPath.
    if (!appdata || !*appdata) return "";
    return utf8(appdata) + "\\Skarvel";
}

std::string platform_data_dir()
{
    return platform_config_dir();
}

std::string platform_pictures_dir()
{
    // Honoured here too, so one setting moves the screenshots on every system.
    const char* xdg = getenv("XDG_PICTURES_DIR");
    if (xdg && *xdg) return xdg;
    PWSTR wide = nullptr;
    std::string out;
    if (SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &wide) == S_OK) out = utf8(wide);
    CoTaskMemFree(wide);
    return out;
}

std::string platform_rejoin_dir()
{
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return "";
    return utf8(local) + "\\Skarvel\\rejoin";
}

#else
#include <pwd.h>
#include <unistd.h>

#include <climits>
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
    // The file is a few lines; anything past 64 KiB is no user-dirs file.
    std::string text;
    char chunk[4096];
    size_t n;
    while (text.size() < UserDirsMaxBytes && (n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    fclose(f);
    if (text.size() > UserDirsMaxBytes) text.resize(UserDirsMaxBytes);
    return platform_user_dirs_pictures(text, home);
}

} // namespace

std::string platform_user_name()
{
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
    const char* env = getenv("USER");
    return env && *env ? env : "";
}

std::string platform_program_dir()
{
    char path[PATH_MAX];
    // readlink writes no terminating null, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    std::string full(path, (size_t)n);
    size_t cut = full.rfind('/');
    // A program directly under the root, such as "/game", has cut = 0 and keeps the one character
    // "/"; otherwise the slash is dropped.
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

std::string platform_data_dir()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    // The base directory rules ignore a relative value.
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/skarvel";
    const char* home = getenv("HOME");
    if (home && *home) return std::string(home) + "/.local/share/skarvel";
    return "";
}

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

std::string platform_rejoin_dir()
{
    // The runtime folder is the user's own and goes at logout, as a match's token should; the cache is the
    // fallback where a system has none. Relative values are ignored, as the base directory rules say.
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/skarvel";
    const char* cache = getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/') return std::string(cache) + "/skarvel/rejoin";
    const char* home = getenv("HOME");
    if (home && *home) return std::string(home) + "/.cache/skarvel/rejoin";
    return "";
}
#endif
