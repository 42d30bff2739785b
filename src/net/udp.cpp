// IPv4 UDP on POSIX sockets.
#include "net/udp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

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
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    // Room for a frame's worth from 15 clients and more; the system may grant less.
    int size = 1 << 20;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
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
    socklen_t len = sizeof s;
    if (getsockname(sock, (sockaddr*)&s, &len) != 0 || s.sin_family != AF_INET) return 0;
    return ntohs(s.sin_port);
}

static bool sys_connect(int sock, NetAddress to)
{
    if (sock < 0) return false;
    sockaddr_in s = to_sockaddr(to);
    return connect(sock, (const sockaddr*)&s, sizeof s) == 0;
}

bool udp_parse_dotted(const char* text, NetAddress* out)
{
    in_addr a;
    // inet_aton reads every form players may type ("10.1", "0x7f.1"), as the classic converter did, without
    // its ambiguity at 255.255.255.255.
    if (!text || inet_aton(text, &a) == 0) return false;
    *out = NetAddress{ntohl(a.s_addr), 0};
    return true;
}

bool udp_lookup_name(const char* host, NetAddress* out)
{
    if (!host || !host[0]) return false;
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
    return sendto(sock, data, (size_t)len, MSG_NOSIGNAL, (const sockaddr*)&s, sizeof s) == len;
}

static bool sys_send(int sock, const uint8_t* data, int len)
{
    if (sock < 0 || len < 0) return false;
    return send(sock, data, (size_t)len, MSG_NOSIGNAL) == len;
}

static int sys_receive(int sock, uint8_t* buffer, int cap, NetAddress* from)
{
    if (sock < 0 || cap < 0) return -1;
    // A refused earlier send (a peer's closed port) is reported once by the next receive; it is not a
    // datagram, so look again a few times before calling the queue empty.
    for (int attempt = 0; attempt < 4; attempt++) {
        sockaddr_in s;
        socklen_t slen = sizeof s;
        memset(&s, 0, sizeof s);
        ssize_t n = recvfrom(sock, buffer, (size_t)cap, MSG_DONTWAIT, (sockaddr*)&s, &slen);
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
        if (errno == EAGAIN || errno == EWOULDBLOCK) return -1;
        if (errno != ECONNREFUSED && errno != EINTR) return -1;
    }
    return -1;
}

static bool sys_wait(int sock, int timeout_ms)
{
    if (sock < 0) return false;
    pollfd p;
    p.fd = sock;
    p.events = POLLIN;
    p.revents = 0;
    return poll(&p, 1, timeout_ms < 0 ? 0 : timeout_ms) > 0 && (p.revents & POLLIN);
}

static void sys_close(int sock)
{
    if (sock >= 0) close(sock);
}

static int64_t sys_now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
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

bool udp_bind(int sock, uint16_t port)
{
    return udp_bind_address(sock, NetAddress{0, port}); // 0.0.0.0: every interface
}

uint16_t udp_local_port(int sock)
{
    return s_backend ? s_backend->local_port(sock) : sys_local_port(sock);
}

bool udp_connect(int sock, NetAddress to)
{
    return s_backend ? s_backend->connect(sock, to) : sys_connect(sock, to);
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
