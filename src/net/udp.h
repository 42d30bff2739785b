// The socket layer: IPv4 UDP sockets, look-up and waiting. The only door to the system's sockets.
#pragma once

#include <cstdint>

// An IPv4 address and port, both in host byte order.
struct NetAddress {
    uint32_t ip;
    uint16_t port;
};

inline bool net_address_equal(const NetAddress& a, const NetAddress& b)
{
    return a.ip == b.ip && a.port == b.port;
}

constexpr uint32_t NetLoopback = 0x7F000001u;

// A non-blocking UDP socket, or -1.
int udp_open();
// Binds to every local interface at port (0: any free port). On failure *in_use, when given, tells whether
// another socket holds the port.
bool udp_bind(int sock, uint16_t port, bool* in_use = nullptr);
// Binds to one address; tests keep their traffic on the loopback interface with it.
bool udp_bind_address(int sock, NetAddress address);
// The port the socket is bound to, 0 when it is not bound.
uint16_t udp_local_port(int sock);
// Fixes the socket's peer: it then sends there and receives only from there.
bool udp_connect(int sock, NetAddress to);
// Lets the socket send to broadcast addresses (the finder's); under a backend it is always allowed.
bool udp_enable_broadcast(int sock);
// A dotted IPv4 address (four decimal parts); port is left 0.
bool udp_parse_dotted(const char* text, NetAddress* out);
// A host name looked up for IPv4, its first address; port is left 0.
bool udp_lookup_name(const char* name, NetAddress* out);
// Sends one datagram; false when the system refused it.
bool udp_send_to(int sock, const uint8_t* data, int len, NetAddress to);
// Sends one datagram to the connected peer.
bool udp_send(int sock, const uint8_t* data, int len);
// Takes one waiting datagram without waiting: its length (0 is a datagram too, cut to cap), or -1
// when none is waiting. from may be null.
int udp_receive(int sock, uint8_t* buffer, int cap, NetAddress* from);
// Waits at most timeout_ms for a datagram to be waiting; true when one is.
bool udp_wait(int sock, int timeout_ms);
void udp_close(int sock);
// The IPv4 broadcast addresses of the interfaces that are up, loopback left out, each once: at most cap
// of them written to out; their number.
int udp_broadcast_addresses(uint32_t* out, int cap);

// A monotonic clock in milliseconds for link timeouts.
int64_t net_now_ms();
// 32 bits from the operating system's random source (or the backend's, when it has one).
uint32_t net_random32();

// The seam under the sockets: while a backend is installed, every call above except the two address
// readers and the broadcast switch goes to it instead of the system, so tests can run host and clients in one process
// over a datagram fabric of their own, with its own clock. Socket numbers are the backend's. Null: the system.
struct UdpBackend {
    int (*open)();
    bool (*bind_address)(int sock, NetAddress address);
    uint16_t (*local_port)(int sock);
    bool (*connect)(int sock, NetAddress to);
    bool (*send_to)(int sock, const uint8_t* data, int len, NetAddress to);
    bool (*send)(int sock, const uint8_t* data, int len);
    int (*receive)(int sock, uint8_t* buffer, int cap, NetAddress* from);
    bool (*wait)(int sock, int timeout_ms);
    void (*close)(int sock);
    int64_t (*now_ms)();
    uint32_t (*random32)(); // null: the system's source
};
void udp_set_backend(const UdpBackend* backend);
