// The lobby status record and its texts: plain ASCII, since the lobby's 12-pixel font has no other glyphs.
#include "world/lobby_status.h"

#include <cstdio>
#include <cstring>

#include "world/text.h"
#include "world/world.h"


namespace {

// Keeps the lobby's one status note in g_world.lobby_status and turns it into text through a table
// of formats. Setting a note stores it with its detail; formatting reads that stored record, finds
// the note's row and fills in the detail. Measuring the longest text runs the same formatting over
// each row, so it borrows the shared record for a moment and then puts it back.
struct NoteText {
    LobbyNote note;
    const char* format; // one %s for the detail, or none
    bool failure;       // also reported on standard error
};

constexpr NoteText NoteTexts[] = {
    {LobbyNote::LookingUp, "Looking up %s...", false},
    {LobbyNote::LookingForHost, "Looking for host %s...", false},
    {LobbyNote::NoAnswer, "No answer from %s - is the host running?", true},
    {LobbyNote::NoHostNamed, "No host named '%s'", true},
    {LobbyNote::PortInUse, "Port %s is in use - is another game running here?", true},
    {LobbyNote::PortUnusable, "Port %s cannot be opened", true},
    {LobbyNote::NoNetwork, "No network: the game cannot open a socket", true},
    {LobbyNote::LobbyFull, "The host's lobby is full", true},
    {LobbyNote::MatchStarted, "The match has already started", true},
    {LobbyNote::BadName, "The host cannot take this nick", true},
    {LobbyNote::LookingForGame, "Looking for a game on the LAN...", false},
    {LobbyNote::HostPortInUse, "Port %s is in use - is another game running here? This game cannot start.", true},
    {LobbyNote::HostPortUnusable, "Port %s cannot be opened, so this game cannot start.", true},
    {LobbyNote::HostNoNetwork, "No network: the game cannot open a socket, so it cannot start.", true},
    {LobbyNote::Removed, "Removed by the host", true},
    {LobbyNote::SlotTaken, "Your slot was taken back by its own player", true},
    {LobbyNote::HostText, "%s", false},
};

const NoteText* text_of(LobbyNote note)
{
    // LobbyNote::None has no row, so it ends in nullptr, which callers take as no text to show.
    for (const NoteText& t : NoteTexts) {
        if (t.note == note) return &t;
    }
    return nullptr;
}

} // namespace

void lobby_status_set(LobbyNote note, const char* detail)
{
    // The record must be filled before the failure line is built, since lobby_status_format takes
    // no note of its own and reads this one.
    g_world.lobby_status.note = note;
    text_copy(g_world.lobby_status.detail, detail ? detail : "");
    const NoteText* t = text_of(note);
    if (t && t->failure) {
        char line[256];
        lobby_status_format(line, sizeof line);
        fprintf(stderr, "skarvel: %s\n", line);
    }
}

void lobby_status_longest(char* text, size_t cap)
{
    LobbyStatus saved = g_world.lobby_status;
    // The widest glyph a detail can hold is not known here; 'W' is the widest in any of our fonts.
    char detail[sizeof saved.detail];
    // Fills all but the last byte, so the detail is 127 characters long.
    memset(detail, 'W', sizeof detail - 1);
    detail[sizeof detail - 1] = '\0';
    text_copy(text, cap, "");
    for (const NoteText& t : NoteTexts) {
        char line[256];
        // Written straight into the record, not through lobby_status_set, which would print each
        // failure row on standard error.
        g_world.lobby_status.note = t.note;
        text_copy(g_world.lobby_status.detail, detail);
        lobby_status_format(line, sizeof line);
        // Compares character counts, not pixel widths; on a tie the earlier row stays.
        // HostPortInUse gives 71 characters of its own plus 127 of detail, 198 in all, which fits
        // in line.
        if (strlen(line) > strlen(text)) text_copy(text, cap, line);
    }
    g_world.lobby_status = saved;
}

bool lobby_status_stops_host()
{
    LobbyNote n = g_world.lobby_status.note;
    // The plain PortInUse, PortUnusable and NoNetwork do not count here.
    return n == LobbyNote::HostPortInUse || n == LobbyNote::HostPortUnusable || n == LobbyNote::HostNoNetwork;
}

bool lobby_status_format(char* text, size_t cap)
{
    const NoteText* t = text_of(g_world.lobby_status.note);
    // Leaves text untouched, so a caller must check the result before using it.
    if (!t) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    text_format(text, cap, t->format, g_world.lobby_status.detail);
#pragma GCC diagnostic pop
    return true;
}
