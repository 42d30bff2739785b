// The rejoin files: a restarted client finds its slot's token for the host it was playing with. The reader
// takes hostile input (anyone may have written the folder's files before us): bounded and strict.
#include "shell/rejoin_file.h"

#include <cstdio>
#include <cstring>

#include "net/client.h"
#include "shell/platform.h"

#ifdef _WIN32
#include <filesystem>
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

constexpr char Prefix[] = "skarvel-rejoin 1 ";
constexpr size_t PrefixLen = sizeof Prefix - 1;
constexpr size_t TextLen = PrefixLen + 8 + 1;

int hex_value(uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

uint32_t rejoin_file_parse(const uint8_t* bytes, size_t len)
{
    if (!bytes || len != TextLen || memcmp(bytes, Prefix, PrefixLen) != 0 || bytes[TextLen - 1] != '\n') return 0;
    uint32_t token = 0;
    for (size_t i = PrefixLen; i < PrefixLen + 8; i++) {
        int v = hex_value(bytes[i]);
        if (v < 0) return 0;
        token = token << 4 | (uint32_t)v;
    }
    return token;
}

std::string rejoin_file_text(uint32_t token)
{
    char text[TextLen + 1];
    snprintf(text, sizeof text, "%s%08x\n", Prefix, (unsigned)token);
    return text;
}

std::string rejoin_file_name(uint32_t ip, uint16_t port, const char* nick)
{
    char head[32];
    snprintf(head, sizeof head, "%u.%u.%u.%u-%u-", ip >> 24, ip >> 16 & 0xFF, ip >> 8 & 0xFF, ip & 0xFF,
             (unsigned)port);
    std::string name = head;
    // A nick is at most 15 characters; a longer text is cut the same way every time.
    for (size_t i = 0; nick && nick[i] && i < 32; i++) {
        unsigned char c = (unsigned char)nick[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name += (char)c;
        } else {
            char escaped[4];
            snprintf(escaped, sizeof escaped, "_%02x", c);
            name += escaped;
        }
    }
    return name;
}

#ifdef _WIN32

namespace fs = std::filesystem;

// %LOCALAPPDATA% is the user's own: its folders are closed to other users already.
uint32_t rejoin_file_load(uint32_t ip, uint16_t port, const char* nick)
{
    std::string dir = platform_rejoin_dir();
    if (dir.empty()) return 0;
    std::ifstream in(fs::u8path(dir + "\\" + rejoin_file_name(ip, port, nick)), std::ios::binary);
    if (!in) return 0;
    uint8_t bytes[RejoinFileMaxBytes + 1];
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    return rejoin_file_parse(bytes, (size_t)in.gcount());
}

void rejoin_file_save(uint32_t ip, uint16_t port, const char* nick, uint32_t token)
{
    std::string dir = platform_rejoin_dir();
    if (dir.empty()) return;
    fs::path path = fs::u8path(dir + "\\" + rejoin_file_name(ip, port, nick));
    std::error_code ec;
    if (token == 0) {
        fs::remove(path, ec);
        return;
    }
    fs::create_directories(fs::u8path(dir), ec);
    fs::path temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << rejoin_file_text(token);
        if (!out) return;
    }
    fs::rename(temporary, path, ec);
}

#else

namespace {

// Makes each missing folder of the path with mode 0700; true when the last is a folder of ours that nobody
// else can enter.
bool folder_ready(const std::string& dir)
{
    for (size_t at = 1; at <= dir.size(); at++) {
        if (at < dir.size() && dir[at] != '/') continue;
        std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
    if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

} // namespace

uint32_t rejoin_file_load(uint32_t ip, uint16_t port, const char* nick)
{
    std::string dir = platform_rejoin_dir();
    if (dir.empty()) return 0;
    std::string path = dir + "/" + rejoin_file_name(ip, port, nick);
    // No link followed, no FIFO waited on.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat st;
    uint8_t bytes[RejoinFileMaxBytes + 1];
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0)
        n = read(fd, bytes, sizeof bytes);
    close(fd);
    return n > 0 ? rejoin_file_parse(bytes, (size_t)n) : 0;
}

void rejoin_file_save(uint32_t ip, uint16_t port, const char* nick, uint32_t token)
{
    std::string dir = platform_rejoin_dir();
    if (dir.empty()) return;
    std::string path = dir + "/" + rejoin_file_name(ip, port, nick);
    if (token == 0) {
        unlink(path.c_str());
        return;
    }
    if (!folder_ready(dir)) return;
    // Written whole under another name, then renamed: a reader never sees half a token.
    std::string temporary = path + ".new";
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::string text = rejoin_file_text(token);
    bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    written = close(fd) == 0 && written;
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) unlink(temporary.c_str());
}

#endif

void rejoin_store_install()
{
    g_client_rejoin_store.load = [](NetAddress host, const char* nick) {
        return rejoin_file_load(host.ip, host.port, nick);
    };
    g_client_rejoin_store.save = [](NetAddress host, const char* nick, uint32_t token) {
        rejoin_file_save(host.ip, host.port, nick, token);
    };
}
