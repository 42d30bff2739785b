// IPv4 UDP on POSIX sockets, or on Winsock for Windows.
// rand_s, the system's random source, is declared only when this comes before the C library's headers.
#ifdef _WIN32
#define _CRT_RAND_S
#endif
#include "net/udp.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
// Winsock's headers come before the rest of Windows'.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <mswsock.h>
#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <vector>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef _WIN32
// Winsock wants starting once per process; it is never stopped, the process's end does that.
static bool winsock_ready()
{
    static const bool ready = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// The socket handles Windows gives are small numbers, so they travel as the int the rest of the game keeps.
static SOCKET handle(int sock)
{
    return (SOCKET)(uintptr_t)sock;
}

// inet_aton's reading of the classic forms ("10.1", "0x7f.0.0.1", octal parts), which Winsock lacks.
static bool classic_aton(const char* text, uint32_t* ip)
{
    uint32_t parts[3];
    int count = 0;
    uint64_t value = 0;
    const char* cp = text;
    for (;;) {
        if (!isdigit((unsigned char)*cp)) return false;
        char* end = nullptr;
        errno = 0;
        value = strtoull(cp, &end, 0);
        if (errno == ERANGE || value > 0xFFFFFFFFu) return false;
        cp = end;
        if (*cp != '.') break;
        if (count > 2 || value > 0xFF) return false;
        parts[count++] = (uint32_t)value;
        cp++;
    }
    if (*cp != '\0' && !(isascii((unsigned char)*cp) && isspace((unsigned char)*cp))) return false;
    // The last part fills every byte the earlier ones left.
    const uint64_t last_max[] = {0xFFFFFFFFu, 0xFFFFFFu, 0xFFFFu, 0xFFu};
    if (value > last_max[count]) return false;
    uint32_t out = (uint32_t)value;
    for (int i = 0; i < count; i++) out |= parts[i] << (24 - 8 * i);
    *ip = out;
    return true;
}
#endif

// The system's sockets; the backend switch is at the end of the file.
static sockaddr_in to_sockaddr(NetAddress a)
{
    sockaddr_in s;
    memset(&s, 0, sizeof s);
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(a.ip);
    s.sin_port = htons(a.port);
    return s;
}

static int sys_open()
{
#ifdef _WIN32
    if (!winsock_ready()) return -1;
    SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) return -1;
    u_long nonblocking = 1;
    if (ioctlsocket(s, FIONBIO, &nonblocking) != 0 || (uint64_t)s > 0x7FFFFFFFu) {
        closesocket(s);
        return -1;
    }
    // Windows would report a peer's refused datagram as a reset at the next receive; the receive below
    // copes with one where the switch is refused or not honoured (Wine's may be either).
    BOOL report_resets = FALSE;
    DWORD unused = 0;
    WSAIoctl(s, SIO_UDP_CONNRESET, &report_resets, sizeof report_resets, nullptr, 0, &unused, nullptr, nullptr);
    int sock = (int)s;
#else
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
#endif
    // Room for a frame's worth from 15 clients and more; the system may grant less.
    int size = 1 << 20;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, (const char*)&size, sizeof size);
    return sock;
}

static bool sys_bind_address(int sock, NetAddress address)
{
    if (sock < 0) return false;
    sockaddr_in s = to_sockaddr(address);
    return bind(sock, (const sockaddr*)&s, sizeof s) == 0;
}

static uint16_t sys_local_port(int sock)
{
    if (sock < 0) return 0;
    sockaddr_in s;
#ifdef _WIN32
    int len = sizeof s;
#else
    socklen_t len = sizeof s;
#endif
    if (getsockname(sock, (sockaddr*)&s, &len) != 0 || s.sin_family != AF_INET) return 0;
    return ntohs(s.sin_port);
}

static bool sys_connect(int sock, NetAddress to)
{
    if (sock < 0) return false;
    sockaddr_in s = to_sockaddr(to);
    return connect(sock, (const sockaddr*)&s, sizeof s) == 0;
}

static bool sys_enable_broadcast(int sock)
{
    if (sock < 0) return false;
    int on = 1;
    return setsockopt(sock, SOL_SOCKET, SO_BROADCAST, (const char*)&on, sizeof on) == 0;
}

bool udp_parse_dotted(const char* text, NetAddress* out)
{
    // inet_aton reads every form players may type ("10.1", "0x7f.1"), as the classic converter did, without
    // its ambiguity at 255.255.255.255.
#ifdef _WIN32
    uint32_t ip;
    if (!text || !classic_aton(text, &ip)) return false;
    *out = NetAddress{ip, 0};
#else
    in_addr a;
    if (!text || inet_aton(text, &a) == 0) return false;
    *out = NetAddress{ntohl(a.s_addr), 0};
#endif
    return true;
}

bool udp_lookup_name(const char* host, NetAddress* out)
{
    if (!host || !host[0]) return false;
#ifdef _WIN32
    if (!winsock_ready()) return false;
#endif
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = false;
    for (addrinfo* i = found; i; i = i->ai_next) {
        if (i->ai_family == AF_INET && i->ai_addrlen >= sizeof(sockaddr_in)) {
            const sockaddr_in* s = (const sockaddr_in*)i->ai_addr;
            *out = NetAddress{ntohl(s->sin_addr.s_addr), 0};
            ok = true;
            break;
        }
    }
    freeaddrinfo(found);
    return ok;
}

static bool sys_send_to(int sock, const uint8_t* data, int len, NetAddress to)
{
    if (sock < 0 || len < 0) return false;
    sockaddr_in s = to_sockaddr(to);
#ifdef _WIN32
    return sendto(handle(sock), (const char*)data, len, 0, (const sockaddr*)&s, sizeof s) == len;
#else
    return sendto(sock, data, (size_t)len, MSG_NOSIGNAL, (const sockaddr*)&s, sizeof s) == len;
#endif
}

static bool sys_send(int sock, const uint8_t* data, int len)
{
    if (sock < 0 || len < 0) return false;
#ifdef _WIN32
    return send(handle(sock), (const char*)data, len, 0) == len;
#else
    return send(sock, data, (size_t)len, MSG_NOSIGNAL) == len;
#endif
}

static int sys_receive(int sock, uint8_t* buffer, int cap, NetAddress* from)
{
    if (sock < 0 || cap < 0) return -1;
    // A refused earlier send (a peer's closed port) is reported once by the next receive; it is not a
    // datagram, so look again a few times before calling the queue empty.
    for (int attempt = 0; attempt < 4; attempt++) {
        sockaddr_in s;
        memset(&s, 0, sizeof s);
#ifdef _WIN32
        int slen = sizeof s;
        int n = recvfrom(handle(sock), (char*)buffer, cap, 0, (sockaddr*)&s, &slen);
        if (n < 0) {
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) return -1;
            // A datagram longer than the buffer arrives cut, as on POSIX, but reported as an error.
            if (error == WSAEMSGSIZE) {
                n = cap;
            } else if (error == WSAECONNRESET || error == WSAEINTR) {
                continue;
            } else {
                return -1;
            }
        }
#else
        socklen_t slen = sizeof s;
        ssize_t n = recvfrom(sock, buffer, (size_t)cap, MSG_DONTWAIT, (sockaddr*)&s, &slen);
#endif
        if (n >= 0) {
            if (from) {
                if (s.sin_family == AF_INET) {
                    *from = NetAddress{ntohl(s.sin_addr.s_addr), ntohs(s.sin_port)};
                } else {
                    *from = NetAddress{0, 0};
                }
            }
            return n > cap ? cap : (int)n;
        }
#ifndef _WIN32
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        if (errno != ECONNREFUSED && errno != EINTR) return -1;
#endif
    }
    return -1;
}

static bool sys_wait(int sock, int timeout_ms)
{
    if (sock < 0) return false;
#ifdef _WIN32
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle(sock), &readable);
    int ms = timeout_ms < 0 ? 0 : timeout_ms;
    timeval t{ms / 1000, (ms % 1000) * 1000};
    return select(0, &readable, nullptr, nullptr, &t) > 0 && FD_ISSET(handle(sock), &readable);
#else
    pollfd p;
    p.fd = sock;
    p.events = POLLIN;
    p.revents = 0;
    return poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms) > 0 && (p.revents & POLLIN);
#endif
}

static void sys_close(int sock)
{
#ifdef _WIN32
    if (sock >= 0) closesocket(handle(sock));
#else
    if (sock >= 0) close(sock);
#endif
}

int udp_broadcast_addresses(uint32_t* out, int cap)
{
    int count = 0;
    auto add = [&](uint32_t broadcast) {
        for (int i = 0; i < count; i++) {
            if (out[i] == broadcast) return;
        }
        if (count < cap) out[count++] = broadcast;
    };
#ifdef _WIN32
    ULONG size = 16 * 1024;
    std::vector<uint8_t> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; attempt++) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                                  nullptr, (IP_ADAPTER_ADDRESSES*)buffer.data(), &size);
    }
    if (rc != NO_ERROR) return 0;
    for (auto* a = (IP_ADAPTER_ADDRESSES*)buffer.data(); a; a = a->Next) {
        if (a->OperStatus != IfOperStatusUp || a->IfType == IF_TYPE_SOFTWARE_LOOPBACK) continue;
        for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
            const sockaddr* sa = u->Address.lpSockaddr;
            if (!sa || sa->sa_family != AF_INET || u->OnLinkPrefixLength > 30) continue;
            uint32_t ip = ntohl(((const sockaddr_in*)sa)->sin_addr.s_addr);
            uint32_t host_bits = u->OnLinkPrefixLength == 0 ? 0xFFFFFFFFu : 0xFFFFFFFFu >> u->OnLinkPrefixLength;
            add(ip | host_bits);
        }
    }
#else
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        const unsigned wanted = IFF_UP | IFF_BROADCAST;
        if ((i->ifa_flags & wanted) != wanted || (i->ifa_flags & IFF_LOOPBACK)) continue;
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !i->ifa_broadaddr) continue;
        if (i->ifa_broadaddr->sa_family != AF_INET) continue;
        add(ntohl(((const sockaddr_in*)i->ifa_broadaddr)->sin_addr.s_addr));
    }
    freeifaddrs(list);
#endif
    return count;
}

static int64_t sys_now_ms()
{
#ifdef _WIN32
    static const int64_t frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return (int64_t)f.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
#else
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
#endif
}

// The operating system's random source: tokens must not be guessable from the match's own random15.
#ifdef _WIN32
static uint32_t sys_random32()
{
    unsigned int v = 0;
    if (rand_s(&v) != 0) v = (unsigned int)GetTickCount() * 2654435761u;
    return v;
}
#else
static uint32_t sys_random32()
{
    uint32_t v = 0;
    for (int tries = 0; tries < 8; tries++) {
        if (getrandom(&v, sizeof v, 0) == (ssize_t)sizeof v) return v;
    }
    // No entropy call: the device, and failing that at least something that differs per run.
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ssize_t got = read(fd, &v, sizeof v);
        close(fd);
        if (got == (ssize_t)sizeof v) return v;
    }
    return (uint32_t)sys_now_ms() * 2654435761u ^ (uint32_t)getpid();
}
#endif

// Platform-neutral from here: each call goes to the installed backend, or to the system.
static const UdpBackend* s_backend;

void udp_set_backend(const UdpBackend* backend)
{
    s_backend = backend;
}

int udp_open()
{
    return s_backend ? s_backend->open() : sys_open();
}

bool udp_bind_address(int sock, NetAddress address)
{
    return s_backend ? s_backend->bind_address(sock, address) : sys_bind_address(sock, address);
}

bool udp_bind(int sock, uint16_t port, bool* in_use)
{
    bool bound = udp_bind_address(sock, NetAddress{0, port}); // 0.0.0.0: every interface
    // The system's answer says why; a backend's refusal says nothing of it. Windows answers a port held
    // exclusively by another program with WSAEACCES.
#ifdef _WIN32
    int why = WSAGetLastError();
    if (in_use) *in_use = !bound && !s_backend && (why == WSAEADDRINUSE || why == WSAEACCES);
#else
    if (in_use) *in_use = !bound && !s_backend && errno == EADDRINUSE;
#endif
    return bound;
}

uint16_t udp_local_port(int sock)
{
    return s_backend ? s_backend->local_port(sock) : sys_local_port(sock);
}

bool udp_connect(int sock, NetAddress to)
{
    return s_backend ? s_backend->connect(sock, to) : sys_connect(sock, to);
}

bool udp_enable_broadcast(int sock)
{
    return s_backend ? sock >= 0 : sys_enable_broadcast(sock);
}

bool udp_send_to(int sock, const uint8_t* data, int len, NetAddress to)
{
    return s_backend ? s_backend->send_to(sock, data, len, to) : sys_send_to(sock, data, len, to);
}

bool udp_send(int sock, const uint8_t* data, int len)
{
    return s_backend ? s_backend->send(sock, data, len) : sys_send(sock, data, len);
}

int udp_receive(int sock, uint8_t* buffer, int cap, NetAddress* from)
{
    return s_backend ? s_backend->receive(sock, buffer, cap, from) : sys_receive(sock, buffer, cap, from);
}

bool udp_wait(int sock, int timeout_ms)
{
    return s_backend ? s_backend->wait(sock, timeout_ms) : sys_wait(sock, timeout_ms);
}

void udp_close(int sock)
{
    if (s_backend) {
        s_backend->close(sock);
    } else {
        sys_close(sock);
    }
}

int64_t net_now_ms()
{
    return s_backend ? s_backend->now_ms() : sys_now_ms();
}

uint32_t net_random32()
{
    return s_backend && s_backend->random32 ? s_backend->random32() : sys_random32();
}
