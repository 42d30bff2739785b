// Our slot's token kept through a restart of the program: one small file per host address, port and nick,
// readable by the user only, removed when the match ends (the link tells through g_client_rejoin_store).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The file holds one line, "skarvel-rejoin 1 " and the token in 8 lowercase hex digits; anything else, or
// more than this, is no rejoin file.
constexpr size_t RejoinFileMaxBytes = 64;

// The token a file's bytes hold; 0 when they are not exactly what rejoin_file_text writes (or hold 0).
uint32_t rejoin_file_parse(const uint8_t* bytes, size_t len);
// The file's text for a token.
std::string rejoin_file_text(uint32_t token);
// The file's name: the address, the port and the nick, with everything but lowercase letters and digits
// written as _XX, so no nick can leave the folder and two nicks differing in case stay apart on Windows.
std::string rejoin_file_name(uint32_t ip, uint16_t port, const char* nick);

// In the platform's rejoin folder (platform_rejoin_dir): the token kept for this host and nick, 0 for none;
// a file that is not the user's own regular file, or is readable by others, counts as none.
uint32_t rejoin_file_load(uint32_t ip, uint16_t port, const char* nick);
// Keeps the token (mode 0600 in a folder of mode 0700); 0 removes the file.
void rejoin_file_save(uint32_t ip, uint16_t port, const char* nick, uint32_t token);

// Lets the client link keep its tokens in these files (the program and the headless tool; tests' in-process
// games keep theirs in memory only).
void rejoin_store_install();
