// The lobby's status line when the link has something to say: what it is doing, or what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>

// One row each in the table of lobby_status.cpp, which holds the texts.
enum class LobbyNote : int32_t {
    None,           // the line shows the players connected (or that no host was heard)
    LookingUp,      // detail: the host name being looked up
    LookingForHost, // detail: address:port the join went to
    NoAnswer,       // detail: address:port that has not answered the join
    NoHostNamed,    // detail: the name no look-up knew
    PortInUse,      // detail: the port
    PortUnusable,   // detail: the port
    NoNetwork,      // no socket could be opened
    LobbyFull,      // the host refused the join: every slot is taken
    MatchStarted,   // the host refused the join: its match runs
    BadName,        // the host refused the join: the nick is empty once cut to plain ASCII
    LookingForGame, // a join without a host: the LAN is asked until a host answers
    // A host for more than one player whose socket failed: nobody could join, so it cannot start.
    HostPortInUse,    // detail: the port
    HostPortUnusable, // detail: the port
    HostNoNetwork,    // no socket could be opened
    Removed,        // the host's person removed this client from the lobby
    SlotTaken,      // in the match: somebody with this slot's token took it back
    HostText,       // detail: what a host of ours says on the line (a dedicated server's countdown)
};

struct LobbyStatus {
    LobbyNote note;
    char detail[128];
    bool operator==(const LobbyStatus&) const = default;
};


// The one way the status line is set, by the links and the shell. A failure is also written as one line on
// standard error, so a player who started the game from a terminal reads it there too.
void lobby_status_set(LobbyNote note, const char* detail = "");
// The note's text for the status line; false when there is none (LobbyNote::None).
bool lobby_status_format(char* text, size_t cap);
// The longest text any note gives with its longest detail (a detail fills LobbyStatus::detail): what the
// lobby's layout must find room for.
void lobby_status_longest(char* text, size_t cap);
// Whether the note says the host cannot start its match.
bool lobby_status_stops_host();
