// The host's announcements waiting for the wire: the match writes them, the host step sends them.
#pragma once

#include <string>
#include <vector>

// In the order they were made. Unbounded, so a busy frame never drops one that its peers would see.
struct Outbox {
    std::vector<std::string> texts;
    bool operator==(const Outbox&) const = default;
};

