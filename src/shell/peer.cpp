// The list of one game's records: a new record of the program belongs here, or among the shared ones its
// check names.
#include "shell/peer.h"

#include <type_traits>
#include <utility>

#include "bots/bots.h"
#include "net/client.h"
#include "net/discovery.h"
#include "net/host.h"
#include "render/framebuffer.h"
#include "shell/driver.h"
#include "shell/replay_record.h"
#include "world/config.h"
#include "world/data_files.h"
#include "world/messages.h"
#include "world/start_screen.h"
#include "world/world.h"

// Expands one list of globals into a struct with a member for each, a swap of each global with its
// member, and the list of their names, so the three cannot drift apart. A caller makes a set with
// peer_records_new, swaps it in before running that game's frames, and swaps the same set again to
// put the earlier records back. An entry must be a global outside any namespace, and its type must
// be swappable and constructible from empty braces.
#define PEER_RECORDS(X)                                                                                                \
    X(g_world)                                                                                                         \
    X(g_input)                                                                                                         \
    X(g_bots)                                                                                                          \
    X(g_host)                                                                                                          \
    X(g_client)                                                                                                        \
    X(g_finder)                                                                                                        \
    X(g_start)                                                                                                         \
    X(g_driver)                                                                                                        \
    X(g_recorder)                                                                                                      \
    X(g_fb)                                                                                                            \
    X(g_camera_x)                                                                                                      \
    X(g_camera_y)                                                                                                      \
    X(g_camera_focus)                                                                                                  \
    X(g_config_lines)                                                                                                  \
    X(g_data_dir)                                                                                                      \
    X(g_announce_observer)

struct PeerRecords {
// The reference is stripped so that the struct holds a value of its own. The empty braces zero
// plain numbers and pointers; a value that a global gets from its own initializer is not carried
// over here.
#define PEER_MEMBER(name) std::remove_reference_t<decltype(::name)> name{};
    PEER_RECORDS(PEER_MEMBER)
#undef PEER_MEMBER
};

PeerRecordsPtr peer_records_new()
{
    return PeerRecordsPtr(new PeerRecords());
}

void peer_records_swap(PeerRecords& held)
{
    using std::swap;
// Unqualified, so a type's own swap is preferred and std::swap is the fallback. The globals keep
// their addresses and only contents trade places: a pointer to g_world taken earlier sees the
// other game's world afterwards.
#define PEER_SWAP(name) swap(::name, held.name);
    PEER_RECORDS(PEER_SWAP)
#undef PEER_SWAP
}

std::vector<std::string> peer_record_names()
{
    return {
#define PEER_NAME(name) #name,
        PEER_RECORDS(PEER_NAME)
#undef PEER_NAME
    };
}

// Defined here because the header only declares PeerRecords; the delete needs the complete type to
// run the members' destructors.
void PeerRecordsDelete::operator()(PeerRecords* p) const
{
    delete p;
}
