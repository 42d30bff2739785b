// skarvel-sim SCENARIO: the host's match without window, sound or network, one JSON line per frame.
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bots/bots.h"
#include "match/commands.h"
#include "match/match.h"
#include "match/sound.h"
#include "net/host.h"
#include "render/bitmaps.h"
#include "render/framebuffer.h"
#include "render/scene.h"
#include "scenario.h"
#include "shell/driver.h"
#include "shell/platform_headless.h"
#include "world/config.h"
#include "world/messages.h"
#include "world/text.h"
#include "world/world.h"

namespace {

// Plays a parsed scenario through the host's own frame path and prints the world after each frame.
// main has the whole text parsed before anything runs; run then calls start to set up the global
// g_world and walks the steps in order. A frame step submits commands, moves the headless clock
// and paints, after which frame_line turns g_world into JSON; a shot step saves the picture
// presented last. Announcements reach the line through the observe callback and g_frame_messages.
// The exit status is 2 for a wrong call or a scenario that cannot be read or parsed, and 1 for a
// shot that cannot be written.
constexpr const char* UsageText =
    "usage: skarvel-sim SCENARIO\n"
    "Runs the host's match from a scenario file and prints one JSON line per frame.\n"
    "Directives, one a line ('#' starts a comment):\n"
    "  players N                    first: the host's player count, 1 to 16\n"
    "  clock_step S                 the settings' clock step (default 10)\n"
    "  resolution R                 the settings' resolution, 0 to 2 (default 1)\n"
    "  seat SLOT CODE NICK          a person in the slot, at position CODE (0 to 15)\n"
    "  bot SLOT CODE NICK [LEVEL]   a computer player there instead, LEVEL easy, normal (default) or hard;\n"
    "                               the frame lines' bits for its slot are ignored\n"
    "  frame MS B0 ... B(N-1) [space]  one frame of MS milliseconds with each slot's input bits\n"
    "  shot PATH                    the last frame's picture as a BMP file\n";

// run empties this right before paint_frame, so a line lists only the texts announced since its
// own frame began.
std::vector<std::string> g_frame_messages;

// The text is copied into a string here, so the announcer may reuse its buffer afterwards.
void observe(const char* text)
{
    g_frame_messages.emplace_back(text);
}

// Decides commas from the last character written instead of tracking the nesting: none is due
// after '{', '[' or ':', one is due after anything else. So open('{'), field("a", 1), field("b",
// 2), close('}') gives {"a":1,"b":2}. Text values cannot mislead the test, since they end in their
// closing quote.
struct Json {
    std::string out;

    // The name is written without escaping, so it must be plain text with no quote or backslash in
    // it.
    void key(const char* name)
    {
        if (!out.empty() && out.back() != '{' && out.back() != '[') out += ',';
        out += '"';
        out += name;
        out += "\":";
    }
    void sep()
    {
        if (!out.empty() && out.back() != '[' && out.back() != ':' && out.back() != '{') out += ',';
    }
    void integer(int64_t v)
    {
        sep();
        out += std::to_string(v);
    }
    // Shortest text that reads back to the same double; whole values keep a ".0" so they stay reals.
    void real(double v)
    {
        sep();
        // JSON has no NaN or infinity. null keeps the value's place, so the later entries of an
        // array do not shift.
        if (!std::isfinite(v)) {
            out += "null";
            return;
        }
        char buf[64];
        // to_chars writes no terminating zero, so the string has to be built from the returned end
        // pointer.
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        std::string s(buf, r.ptr);
        // 5 comes out as "5" and becomes "5.0"; "1e+30" already holds an 'e' and stays as it is.
        if (s.find_first_of(".e") == std::string::npos) s += ".0";
        out += s;
    }
    void text(const std::string& s)
    {
        sep();
        out += '"';
        // The bytes are taken as unsigned: as a signed char, 0xE9 would be negative and print as
        // more than four hex digits.
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += (char)c;
            } else if (c < 0x20 || c >= 0x7F) {
                char esc[8];
                snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += (char)c;
            }
        }
        out += '"';
    }
    // An array or object is itself a value in its parent, so it may need a comma before it; close
    // never does.
    void open(char c)
    {
        sep();
        out += c;
    }
    void close(char c) { out += c; }
    void field(const char* name, int64_t v)
    {
        key(name);
        integer(v);
    }
};

// Only reads the world. The inner arrays carry no names, so the order of their values is the
// format: moving or inserting one changes the meaning for whoever reads the lines. The newline is
// left to run.
std::string frame_line(int frame)
{
    Json j;
    j.open('{');
    const MatchState& m = g_world.match;
    j.field("frame", frame);
    j.field("frame_ms", m.frame_ms);
    j.field("fps", m.fps);
    j.field("clock_ms", m.clock_ms);
    j.field("period", m.period);
    j.field("phase_timer", m.phase_timer);
    j.field("blue_goals", m.blue_goals);
    j.field("red_goals", m.red_goals);
    j.field("was_tied", m.was_tied);
    j.field("sound", g_world.frame_sound);
    j.field("mirror_flags", m.mirror_flags);
    j.field("network_flags", m.network_flags);
    j.field("gravity_left_ms", m.gravity_left_ms);
    j.field("gravity_right_ms", m.gravity_right_ms);
    j.key("blood");
    j.open('[');
    j.integer(m.blood_pending);
    j.integer(m.blood_x);
    j.integer(m.blood_y);
    j.real(m.blood_angle);
    j.close(']');
    j.field("rand_state", g_world.rand_state);
    j.field("spawner_ms", g_world.spawner.countdown_ms);
    const Puck& puck = g_world.pucks[0];
    j.key("puck");
    j.open('[');
    for (double v : {puck.x, puck.y, puck.vx, puck.vy}) j.real(v);
    j.integer(puck.last_holder);
    j.integer(puck.last_toucher);
    j.close(']');
    j.key("players");
    j.open('[');
    for (int i = 0; i < m.player_count; i++) {
        const Player& p = g_world.players[i];
        j.open('[');
        for (double v : {p.x, p.y, p.vx, p.vy, p.heading, p.stride_phase}) j.real(v);
        // A braced list needs a single element type, so the fields are all widened to int64_t.
        for (int64_t v :
             {(int64_t)p.health, (int64_t)p.puck_control, (int64_t)p.baseball_ms, (int64_t)p.axe_ms,
              (int64_t)p.mirror_ms, (int64_t)p.network_ms, (int64_t)p.invisibility_ms, (int64_t)p.baseball_swing_ms,
              (int64_t)p.axe_swing_ms, (int64_t)p.input_bits, (int64_t)p.position_code})
            j.integer(v);
        j.close(']');
    }
    j.close(']');
    j.key("powerups");
    j.open('[');
    for (int k = 0; k < g_world.spawner.list.count; k++) {
        const PowerUp& u = g_world.spawner.list.items[k];
        j.open('[');
        j.integer(u.x);
        j.integer(u.y);
        j.integer(u.kind);
        j.close(']');
    }
    j.close(']');
    j.key("messages");
    j.open('[');
    for (const std::string& s : g_frame_messages) j.text(s);
    j.close(']');
    j.close('}');
    return j.out;
}

// The presented picture as an uncompressed 24-bit BMP, rows bottom-up and padded to four bytes.
bool write_bmp(const std::string& path)
{
    const std::vector<uint32_t>& px = headless_shown();
    int w = headless_width(), h = headless_height();
    // The copy loop below trusts w and h, so a picture of another size is refused before it could
    // read past the end of px. The cast makes the product a size_t, beyond the range of int.
    if (w <= 0 || h <= 0 || px.size() != (size_t)w * h) return false;
    // Rounds the row up to a multiple of four: a width of 5 gives 15 bytes, 15 + 3 = 18, and
    // clearing the low two bits leaves 16.
    uint32_t row = ((uint32_t)w * 3 + 3) & ~3u;
    uint32_t data = row * (uint32_t)h;
    // One buffer for every shot, written in place: building it a byte at a time was most of the tool's time.
    // Each pixel is stored as four bytes whose last is overwritten by the next pixel or the padding, hence
    // the slack at the end.
    static std::vector<uint8_t> b;
    const size_t total = 54 + (size_t)data;
    // The buffer only grows. After a larger picture it is longer than this one needs, which is why
    // total and not b.size() is written to the file.
    if (b.size() < total + 4) b.resize(total + 4);
    size_t at = 0;
    // Writes the low byte first whatever the machine's own byte order, as the BMP headers require.
    auto le = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; i++) b[at++] = (uint8_t)(v >> (8 * i));
    };
    b[at++] = 'B';
    b[at++] = 'M';
    // The file header: the size of the whole file, a reserved field, and the offset of the pixels
    // after 14 + 40 bytes of headers.
    le(54 + data, 4);
    le(0, 4);
    le(54, 4);
    // The info header begins with its own size. A positive height is what declares the rows as
    // bottom-up.
    le(40, 4);
    le((uint32_t)w, 4);
    le((uint32_t)h, 4);
    le(1, 2);
    le(24, 2);
    le(0, 4);
    le(data, 4);
    le(2835, 4);
    le(2835, 4);
    le(0, 4);
    le(0, 4);
    uint8_t* out = b.data() + 54;
    // Picture rows are taken from the last to the first while out moves forward through the file.
    for (int y = h - 1; y >= 0; y--, out += row) {
        const uint32_t* line = px.data() + (size_t)y * w;
        for (int x = 0; x < w; x++) {
            const uint32_t c = line[x];
            if constexpr (std::endian::native == std::endian::little) {
                // On a little-endian machine the word's low byte lands first, the same order the
                // other branch writes by hand.
                memcpy(out + 3 * x, &c, 4);
            } else {
                out[3 * x] = (uint8_t)c;
                out[3 * x + 1] = (uint8_t)(c >> 8);
                out[3 * x + 2] = (uint8_t)(c >> 16);
            }
        }
        // Must come after the row's pixels, because the last one spills its fourth byte here. At
        // width 4 there is no padding: the spill falls on the next row's first byte, which that
        // row then overwrites.
        for (uint32_t k = (uint32_t)w * 3; k < row; k++) out[k] = 0;
    }
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(b.data(), 1, total, f) == total;
    // fclose stands on the left of && so that the file is closed even after a short write. Its
    // result counts too, since buffered data may fail to reach the disk only then.
    ok = fclose(f) == 0 && ok;
    return ok;
}

// The pictures are read relative to the working folder; without them there, from the program's own folder.
void load_pictures()
{
    if (access("bitmaps", F_OK) == 0) {
        load_assets();
        return;
    }
    char exe[4096];
    // readlink adds no terminator, so one byte is held back for the one written below.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    char cwd[4096];
    // Without both paths there is no way to go over and come back, so the load is tried from the
    // present folder.
    if (n <= 0 || !getcwd(cwd, sizeof cwd)) {
        load_assets();
        return;
    }
    exe[n] = '\0';
    char* slash = strrchr(exe, '/');
    if (slash) *slash = '\0';
    bool moved = chdir(exe) == 0;
    load_assets();
    // Coming back matters for the shots: their relative paths are meant from the folder the tool
    // was started in.
    if (moved && chdir(cwd) != 0) fprintf(stderr, "skarvel-sim: cannot return to %s\n", cwd);
}

// The scenario's settings go in after world_reset and config_defaults, and before the window is
// opened from the width and height they lead to. The seats are filled once the host mode has
// started.
void start(const Scenario& s)
{
    world_reset();
    config_defaults();
    g_world.config.max_players = s.players;
    g_world.config.clock_step = s.clock_step;
    g_world.config.resolution = s.resolution;
    // The parser admits only 0 to 2, so the index needs no check here.
    g_world.config.width = Resolutions[s.resolution].width;
    g_world.config.height = Resolutions[s.resolution].height;
    // Shots show the classic frame unless the scenario asks for the hints.
    g_world.config.classic = s.overlay ? 0 : 1;
    // The trace has no sound: the codes are still collected and reported.
    g_world.config.sound_on = 0;
    load_pictures();
    messages_reset();
    window_open(g_world.config.width, g_world.config.height, "Skarvel");
    frame_surface_create(false);
    mode_start_host_offline();
    bots_reset();
    // The computer players' sources start from the match's random state, read and not drawn from.
    const uint32_t match_seed = g_world.rand_state;
    for (const Seat& seat : s.seats) {
        Player& p = g_world.players[seat.slot];
        if (seat.bot_level != BotOff) bot_seat(seat.slot, seat.bot_level, match_seed);
        p.position_code = seat.code;
        text_copy(p.nick, seat.nick.c_str());
        text_copy(p.name_a, seat.nick.c_str());
        text_copy(p.name_b, seat.nick.c_str());
    }
    g_world.link.host_in_game = 1;
    g_world.link.lobby_state = LobbyStarted;
    g_world.match.last_count = counter_now();
    // Installed at the end, so texts announced during the setup are not collected.
    g_announce_observer = observe;
}

int run(const Scenario& s)
{
    start(s);
    int frame = 0;
    for (size_t k = 0; k < s.steps.size(); k++) {
        const ScenarioStep& step = s.steps[k];
        // The parser refuses a shot ahead of the first frame, so a frame has been painted by now.
        if (step.kind == ScenarioStep::Kind::Shot) {
            if (!write_bmp(step.path)) {
                fprintf(stderr, "skarvel-sim: cannot write %s\n", step.path.c_str());
                return 1;
            }
            continue;
        }
        // A frame line is one command per player; SPACE is the host's player's continue.
        for (int i = 0; i < s.players; i++) {
            Command c{};
            // The parser holds the bits to 0 to 127 and stores one value per player, so neither
            // the cast nor the index can go wrong.
            c.bits = (uint8_t)step.bits[i];
            c.cont = step.space && i == g_world.match.local_player ? 1 : 0;
            command_submit(i, c);
        }
        // Milliseconds to microseconds in 64 bits; the parser's bound of 1000000000 ms keeps the
        // product at 10^12.
        headless_advance_us(step.ms * 1000);
        g_frame_messages.clear();
        // Only a frame followed by a shot is looked at; the others skip their pixels and their present.
        // The picture is not state: the decal stamped into the rink is, and that happens either way.
        const bool shown = k + 1 < s.steps.size() && s.steps[k + 1].kind == ScenarioStep::Kind::Shot;
        g_draw_picture = shown;
        headless_set_present_copies(shown);
        paint_frame();
        // Frames are numbered from 1, and shots do not count.
        std::string line = frame_line(++frame);
        line += '\n';
        fwrite(line.data(), 1, line.size(), stdout);
    }
    fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fputs(UsageText, stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        fprintf(stderr, "skarvel-sim: cannot read %s\n", argv[1]);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    Scenario scenario;
    std::string error;
    if (!scenario_parse(text.str(), &scenario, &error)) {
        fprintf(stderr, "skarvel-sim: %s: %s\n", argv[1], error.c_str());
        return 2;
    }
    return run(scenario);
}
