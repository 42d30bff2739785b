// The host's recorder: opens the file at a match's first frame, hands each frame to the replay writer, writes in
// batches, and names the finished file by date, time, nicks and score.
#include "shell/replay_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "bots/bots.h"
#include "shell/platform.h"
#include "version.h"
#include "world/messages.h"
#include "world/text.h"

Recorder g_recorder;

namespace fs = std::filesystem;

namespace {

// Bytes gathered before a write: a few seconds of play, so the disk is touched rarely.
constexpr size_t FlushBytes = 16384;

std::string utf8_of(const fs::path& p)
{
    std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Windows' fopen reads its name in the local code page; the wide call takes any name.
FILE* open_write(const fs::path& p)
{
#ifdef _WIN32
    return _wfopen(p.c_str(), L"wb");
#else
    return fopen(p.c_str(), "wb");
#endif
}

bool recording()
{
    return g_recorder.file != nullptr;
}

// A nick as a file name may hold it: letters, digits, '-' and '_'.
std::string file_word(const char* nick)
{
    std::string out;
    for (const char* p = nick; *p && out.size() < 15; p++) {
        char c = *p;
        out += (isalnum((unsigned char)c) || c == '-' || c == '_') ? c : '_';
    }
    return out;
}

// A disk that fails ends the recording, never the match: one line in the messages says so.
void give_up(const char* what)
{
    if (g_recorder.file) fclose(g_recorder.file);
    g_recorder.file = nullptr;
    std::error_code ec;
    if (!g_recorder.part_path.empty()) fs::remove(fs::u8path(g_recorder.part_path), ec);
    g_recorder.part_path.clear();
    g_recorder.writer = ReplayWriter{};
    g_recorder.given_up = true;
    char text[MessageTextSize];
    text_format(text, sizeof text, "Replay stopped: %s", what);
    message_add(text);
    fprintf(stderr, "skarvel: %s\n", text);
}

bool flush(bool all)
{
    std::vector<uint8_t>& out = g_recorder.writer.out;
    if (out.empty() || (!all && out.size() < FlushBytes)) return true;
    size_t n = fwrite(out.data(), 1, out.size(), g_recorder.file);
    if (n != out.size() || fflush(g_recorder.file) != 0) {
        give_up(errno == ENOSPC ? "the disk is full" : "the replays folder cannot be written");
        return false;
    }
    out.clear();
    return true;
}

void begin()
{
    std::string folder = g_recorder.folder.empty() ? replays_folder() : g_recorder.folder;
    if (folder.empty()) return;
    std::error_code ec;
    fs::create_directories(fs::u8path(folder), ec);
    time_t now = time(nullptr);
    struct tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    g_recorder.stamp = stamp;
    ReplayHeader h{};
    text_copy(h.game_version, SKARVEL_VERSION);
    h.started_unix = (int64_t)now;
    h.max_players = g_world.config.max_players;
    h.clock_step = g_world.config.clock_step;
    h.bots = g_world.config.bots;
    h.resolution = g_world.config.resolution;
    h.seat_count = std::clamp(g_world.match.player_count, 0, MaxPlayers);
    g_recorder.nicks.clear();
    int named = 0;
    for (int i = 0; i < h.seat_count; i++) {
        ReplaySeat& s = h.seats[i];
        s.position_code = g_world.players[i].position_code;
        s.bot = bot_plays(i) ? 1 : 0;
        text_copy(s.nick, nick_text(g_world.players[i]).text);
        // The people's nicks name the file; the computer players' would only make it long.
        if (!s.bot && named < 3 && s.nick[0]) {
            if (named) g_recorder.nicks += "-";
            g_recorder.nicks += file_word(s.nick);
            named++;
        }
    }
    if (named == 0) g_recorder.nicks = "computer";
    fs::path part = fs::u8path(folder) / fs::u8path(std::string(stamp) + ".part");
    g_recorder.part_path = utf8_of(part);
    g_recorder.file = open_write(part);
    if (!g_recorder.file) {
        g_recorder.part_path.clear();
        give_up("the replays folder cannot be written");
        return;
    }
    replay_write_begin(g_recorder.writer, h);
}

// The newest `kept` replays stay; names start with the date, so their order is their age.
void prune(const fs::path& folder, int kept)
{
    if (kept <= 0) return;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ReplayExtension) files.push_back(it->path());
    }
    if ((int)files.size() <= kept) return;
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i + (size_t)kept < files.size(); i++) fs::remove(files[i], ec);
}

} // namespace

std::string replays_folder()
{
    std::string base = platform_data_dir();
    if (base.empty()) return "";
#ifdef _WIN32
    return base + "\\replays";
#else
    return base + "/replays";
#endif
}

void recorder_enable(bool on, const std::string& folder)
{
    g_recorder.enabled = on;
    g_recorder.folder = folder;
}

void recorder_frame_start(int64_t measured_ms)
{
    bool in_match = g_world.mode.is_host == 1 && g_world.link.host_in_game == 1;
    if (!in_match) {
        if (recording()) recorder_stop();
        g_recorder.given_up = false;
    }
    if (!recording() && in_match && g_recorder.enabled && g_world.config.record && !g_recorder.given_up) begin();
    if (recording()) replay_write_frame_start(g_recorder.writer, measured_ms);
}

void recorder_pre_tick()
{
    if (!recording()) return;
    replay_write_frame_commands(g_recorder.writer);
    flush(false);
}

void recorder_post_tick()
{
    if (recording()) replay_write_frame_end(g_recorder.writer);
}

void recorder_stop()
{
    g_recorder.given_up = false;
    if (!recording()) {
        g_recorder.writer = ReplayWriter{};
        g_recorder.part_path.clear();
        return;
    }
    replay_write_finish(g_recorder.writer);
    int blue = g_world.match.blue_goals, red = g_world.match.red_goals;
    bool ok = flush(true);
    if (!ok) return;
    if (fclose(g_recorder.file) != 0) {
        g_recorder.file = nullptr;
        give_up("the replays folder cannot be written");
        return;
    }
    g_recorder.file = nullptr;
    fs::path part = fs::u8path(g_recorder.part_path);
    char score[32];
    snprintf(score, sizeof score, "_%d-%d", blue, red);
    fs::path final_path = part.parent_path() / fs::u8path(g_recorder.stamp + "_" + g_recorder.nicks + score +
                                                          ReplayExtension);
    std::error_code ec;
    // Two matches in one second: the later one gets a number.
    for (int k = 2; fs::exists(final_path, ec) && k < 100; k++)
        final_path = part.parent_path() / fs::u8path(g_recorder.stamp + "_" + g_recorder.nicks + score + "_" +
                                                     std::to_string(k) + ReplayExtension);
    fs::rename(part, final_path, ec);
    g_recorder.last_path = utf8_of(ec ? part : final_path);
    g_recorder.part_path.clear();
    g_recorder.writer = ReplayWriter{};
    prune(part.parent_path(), g_world.config.replays_kept);
}
