// Host and clients in one process on the headless clock, linked by an in-process datagram fabric under the
// socket layer: a scripted match gives the same datagrams, byte for byte, on every run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/udp.h"

struct LinkDatagram {
    int from_peer; // 0 the host, k the k-th client
    int to_peer;   // -1: nobody was listening there
    NetAddress from, to;
    std::vector<uint8_t> bytes;
};

#include "shell/peer.h"

class LinkHarness {
  public:
    // A host for max_players and `clients` joiners, each started as the game starts (the host first, so its
    // port is open before the joins). The fabric replaces the sockets until the harness is gone. With
    // scripted_host the host runs no program: peer 0 is a bare socket at HostPort that the test speaks for.
    LinkHarness(int max_players, int clients, bool scripted_host = false);
    static constexpr uint16_t ScriptedHostPort = 7000;
    ~LinkHarness();
    LinkHarness(const LinkHarness&) = delete;
    LinkHarness& operator=(const LinkHarness&) = delete;

    int peers() const { return (int)m_peers.size(); }
    // Keys held by a peer from the next frame on (virtual-key codes, as the window reports them).
    void hold(int peer, std::vector<int> keys);
    // A click on the lobby row of a position, in the peer's next frame.
    void click_position(int peer, int code);
    // Closes the peer's window in its next frame, as the player would.
    void close(int peer);
    // Moves the clock by ms, then runs one frame of every running peer: the host, then the clients in order.
    void frame(int ms);
    void frames(int count, int ms);
    // Runs f with the peer's records in place (to look at them or set them up).
    template <typename F> void with_peer(int peer, F f)
    {
        enter(peer);
        f();
        leave(peer);
    }
    bool running(int peer) const;

    // A client that runs no program: the test speaks for it, as a peer that knows only the plain messages
    // would. Returns its peer number; it takes part in no frame.
    int add_scripted_client();
    // The host's address as its clients send to it.
    NetAddress host_address() const;
    // A scripted peer's datagram to an address.
    void send(int peer, NetAddress to, const std::vector<uint8_t>& bytes);
    // What has come to a scripted peer since the last call, oldest first (from, bytes).
    std::vector<LinkDatagram> take(int peer);

    const std::vector<LinkDatagram>& log() const;
    // 64-bit FNV-1a over the datagrams one way, each as sender and receiver address, length and bytes.
    uint64_t hash_host_to_clients() const;
    uint64_t hash_clients_to_host() const;

    // The core's data symbols all peers share, as nm names them.
    static std::vector<std::string> shared_record_names();

  private:
    struct Peer {
        PeerRecordsPtr state;
        std::vector<int> held, pressed;
        int click_code = -1;
        bool close = false;
        bool running = true;
        int scripted_sock = -1; // a bare socket the test speaks for; no program runs
    };
    int open_scripted(uint16_t port);
    void enter(int peer);
    void leave(int peer);
    void peer_frame(int peer);
    std::vector<Peer> m_peers;
};
