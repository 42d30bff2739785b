// Host-name look-ups off the frame: a helper thread asks the resolver while the window keeps drawing.
#pragma once

#include "net/udp.h"

// Looks a name up for IPv4: true with the first address (port left 0).
using NameResolver = bool (*)(const char* name, NetAddress* out);

// The resolver later look-ups use; nullptr restores the system's (udp_lookup_name). Tests set their own, so
// no test depends on the machine's name service.
void lookup_set_resolver(NameResolver resolver);

enum class LookupState { Idle, Pending, Found, NotFound };

// Starts looking name up, abandoning any look-up still running.
void lookup_start(const char* name);
// Where the look-up stands; *out gets the address once it is Found.
LookupState lookup_poll(NetAddress* out);
// Forgets the look-up; a helper still waiting on the resolver finishes unheard.
void lookup_cancel();
// Look-ups whose helper has not yet filed its answer, abandoned ones included: a test waits for 0 to know that
// an answer it let the resolver give has reached its job.
int lookup_unfiled();
