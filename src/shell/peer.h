// One running game's records as a whole: everything a program's match, links, screens and driver are made of,
// apart from what every game in a process may share (the pictures, the constant tables, the drawing's scratch).
// Tools that run several games in one process keep one of these per game and swap it in around its frames.
#pragma once

#include <memory>
#include <string>
#include <vector>

struct PeerRecords;
struct PeerRecordsDelete {
    void operator()(PeerRecords* p) const;
};
using PeerRecordsPtr = std::unique_ptr<PeerRecords, PeerRecordsDelete>;

// Records as a program has them before its start.
PeerRecordsPtr peer_records_new();
// Exchanges the records in use with the ones held.
void peer_records_swap(PeerRecords& held);
// The records' symbols as nm names them, for the check that nothing writable escapes the list.
std::vector<std::string> peer_record_names();
