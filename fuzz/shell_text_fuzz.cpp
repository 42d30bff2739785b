// Fuzzes the small readers of text that others wrote, in one target so that they share one time budget: the
// first byte picks the reader. 0: the rejoin file; 1: user-dirs.dirs; 2: the command line (NUL-separated
// words); 3: keys typed on the start screen, then the screen drawn; 4: peers' names and texts drawn in the
// lobby, over players and in the message ring.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "render/framebuffer.h"
#include "render/hud.h"
#include "render/lobby.h"
#include "render/overlay.h"
#include "render/start_screen.h"
#include "shell/command_line.h"
#include "shell/platform.h"
#include "shell/rejoin_file.h"
#include "shell/start_keys.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/start_screen.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Runs one of five text readers on the input after its first byte and checks what it returns or
// leaves in the shared state. The command line, start screen and peer readers work on g_world, so
// they call `frame_ready` first to start from a reset world with default settings. It also points
// g_fb at this buffer, which has to outlive the drawing calls.
std::vector<uint32_t> g_pixels;

void frame_ready()
{
    world_reset();
    config_defaults();
    g_fb.width = g_world.config.width;
    g_fb.height = g_world.config.height;
    // Sized from the width and height just taken from the defaults. The assign may move the
    // buffer, so the pointer is taken only afterwards.
    g_pixels.assign((size_t)g_fb.width * g_fb.height, 0);
    g_fb.pixels = g_pixels.data();
}

void rejoin_file(const uint8_t* data, size_t size)
{
    uint32_t token = rejoin_file_parse(data, size);
    // Only the one line it writes is read, and reading it back gives the same token.
    if (token != 0) {
        fuzz_check(size <= RejoinFileMaxBytes);
        fuzz_check(rejoin_file_text(token) == std::string((const char*)data, size));
    }
    // The file name is checked whether or not the token was accepted. At most 40 bytes serve as
    // the nick, and c_str ends it at the first NUL.
    std::string nick((const char*)data, size < 40 ? size : 40);
    std::string name = rejoin_file_name(0x7F000001, 27015, nick.c_str());
    fuzz_check(name.find('/') == std::string::npos && name.find('\\') == std::string::npos);
    fuzz_check(name.find("..") == std::string::npos && name.size() < 160);
}

// The text may hold NULs, as it is built with its length. The result must be empty or an absolute
// path without a NUL.
void user_dirs(const uint8_t* data, size_t size)
{
    std::string text((const char*)data, size);
    std::string found = platform_user_dirs_pictures(text, "/home/ann");
    fuzz_check(found.empty() || (found[0] == '/' && found.find('\0') == std::string::npos));
}

void command_line(const uint8_t* data, size_t size)
{
    std::vector<std::string> words = {"skarvel"};
    std::string word;
    // Stops at 64 words, and the push after the loop can make it 65. The bytes "a", NUL, "b" give
    // the words skarvel, a and b; empty input still gives one empty word.
    for (size_t i = 0; i < size && words.size() < 64; i++) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += (char)data[i];
        }
    }
    words.push_back(word);
    std::vector<const char*> argv;
    // Pointers are taken once all words are in, because a growing vector would move the strings
    // and leave them dangling.
    for (const std::string& w : words) argv.push_back(w.c_str());
    CommandLine line;
    int exit_code = 0;
    std::ostringstream out, err;
    if (!command_line_parse((int)argv.size(), argv.data(), &line, &exit_code, out, err)) return;
    // Comes before the apply, since it would otherwise wipe the settings just read from the
    // command line.
    frame_ready();
    command_line_apply(line);
    const Config& c = g_world.config;
    fuzz_check(fuzz_text_ok(c.nick, sizeof c.nick) && fuzz_text_ok(c.host_name, sizeof c.host_name));
    fuzz_check(c.resolution >= 0 && c.resolution <= 2 && c.max_players <= MaxPlayersSetting);
}

void start_screen_typed(const uint8_t* data, size_t size)
{
    frame_ready();
    start_screen_open((const char*)"");
    // Each key takes two bytes, the code and a flag in the low bit of the second; an odd last byte
    // is dropped. Checking after every key stops at the one that broke a rule.
    for (size_t i = 0; i + 1 < size; i += 2) {
        start_screen_key(data[i], (data[i + 1] & 1) != 0);
        fuzz_check(fuzz_text_ok(g_start.nick, sizeof g_start.nick));
        fuzz_check(fuzz_text_ok(g_start.address, sizeof g_start.address));
        fuzz_check(g_start.focus >= 0 && g_start.focus < StartRowFirstHost + StartHostsShown);
    }
    draw_start_screen();
}

// The bytes cut into fields as a peer would send them: not NUL-terminated, any byte.
void peers_drawn(const uint8_t* data, size_t size)
{
    frame_ready();
    size_t at = 0;
    // Takes up to cap - 1 bytes from the shared position `at` and ends them with a NUL. Once the
    // input runs out, the remaining fields come out empty.
    auto field = [&](char* out, size_t cap) {
        size_t n = 0;
        while (n + 1 < cap && at < size) out[n++] = (char)data[at++];
        out[n] = '\0';
    };
    // Gives 1 to MaxPlayers players, so there is at least one even without input.
    int count = size > 0 ? 1 + data[0] % MaxPlayers : 1;
    at = 1;
    g_world.match.player_count = count;
    g_world.link.joined_count = count;
    for (int s = 0; s < count; s++) {
        Player& p = g_world.players[s];
        field(p.nick, sizeof p.nick);
        field(p.name_a, sizeof p.name_a);
        field(p.name_b, sizeof p.name_b);
        p.position_code = s;
        p.x = 100.0f + 30.0f * (float)s;
        p.y = 120.0f;
    }
    // Eight bytes larger than MessageTextSize, so a long input hands `message_add` more text than
    // that size.
    char text[MessageTextSize + 8];
    field(text, sizeof text);
    message_add(text);
    draw_lobby_screen();
    draw_overlay();
    for (int s = 0; s < count; s++) draw_label((int)g_world.players[s].x, (int)g_world.players[s].y, g_world.players[s].nick, 0xFFFFFF);
    draw_text(0, g_fb.height - 12, text, 0xFFFFFF);
    draw_hint_text(0, 0, text, HintFont{}, 0xFFFFFF);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const uint8_t* rest = data + 1;
    size_t n = size - 1;
    // The remainder lets every byte value pick a reader: 7 picks the command line, as 2 does.
    switch (data[0] % 5) {
    case 0:
        rejoin_file(rest, n);
        break;
    case 1:
        user_dirs(rest, n);
        break;
    case 2:
        command_line(rest, n);
        break;
    case 3:
        start_screen_typed(rest, n);
        break;
    default:
        peers_drawn(rest, n);
        break;
    }
    return 0;
}
