// Start-up's settings: where the file is, reading it with its warnings, the flags on top, --save, the data folder.
#include "shell/settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/platform.h"
#include "world/config.h"
#include "world/data_files.h"
#include "world/text.h"
#include "world/world.h"

namespace {

bool is_file(const std::string& path)
{
    // stat follows symbolic links, so a link to a regular file counts as a file, while a folder
    // doesn't.
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode);
}

bool is_folder(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// A folder holds the data when it holds the rink, the first picture loaded.
bool holds_data(const std::string& dir)
{
    // An empty dir gets no slash, which would make the path start at the root; it stands for the
    // current folder.
    return is_file((dir.empty() ? std::string() : dir + "/") + "bitmaps/field.bmp");
}

} // namespace

bool settings_file_is_shipped(const std::string& path)
{
    std::string program = platform_program_dir();
    if (program.empty() || !is_file(path)) return false;
    std::error_code ec;
    if (!std::filesystem::equivalent(path, program + "/" + ConfigPath, ec)) return false;
    // A file the player or a script wrote there is theirs; only the text as shipped (line ends aside) is not.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string read = text.str();
    std::erase(read, '\r');
    return read == DefaultConfigText;
}

SettingsSource settings_locate(const CommandLine& line)
{
    SettingsSource s;
    std::string dir = platform_config_dir();
    std::string user = dir.empty() ? std::string(ConfigPath) : dir + "/config.cfg";
    if (!line.settings.empty()) {
        s.path = line.settings;
    } else if (is_file(ConfigPath) && !settings_file_is_shipped(ConfigPath)) {
        s.path = ConfigPath;
    } else if (is_file(user)) {
        s.path = user;
    } else if (is_file(ConfigPath)) {
        // Read for its values, but never written: the choices go to the user's folder, found first next time.
        s.path = ConfigPath;
        s.shipped = true;
    } else {
        s.path = user;
    }
    s.found = is_file(s.path);
    s.save_path = s.shipped ? user : s.path;
    return s;
}

bool settings_read(const CommandLine& line, SettingsSource* source)
{
    *source = settings_locate(line);
    if (!source->found) {
        config_defaults();
        if (!line.settings.empty() && is_folder(source->path)) {
            fprintf(stderr, "skarvel: %s is a folder; --settings names a settings file, such as %s/config.cfg\n",
                    source->path.c_str(), source->path.c_str());
            return false;
        }
        if (!line.settings.empty() && !line.save) {
            fprintf(stderr, "skarvel: there is no settings file %s (--save makes one)\n", source->path.c_str());
            return false;
        }
        return true;
    }
    ConfigWarnings warnings;
    if (!config_load(source->path.c_str(), &warnings)) {
        fprintf(stderr, "skarvel: cannot read %s; using the shipped settings\n", source->path.c_str());
    }
    for (const std::string& w : warnings) fprintf(stderr, "skarvel: %s: %s\n", source->path.c_str(), w.c_str());
    return true;
}

std::string data_dir_missing_text()
{
    return std::string("cannot find the pictures and sounds (bitmaps/ and sounds/) beside the program or in ") +
           SKARVEL_DATA_DIR;
}

std::string data_dir_find(bool* found)
{
    if (found) *found = true;
    std::vector<std::string> candidates;
    if (g_world.config.data_dir[0]) candidates.push_back(g_world.config.data_dir);
    std::string program = platform_program_dir();
    if (!program.empty()) {
        candidates.push_back(program);
        candidates.push_back(program + "/" + SKARVEL_DATA_FROM_BIN);
    }
    candidates.push_back(SKARVEL_DATA_DIR);
    for (const std::string& dir : candidates) {
        if (holds_data(dir)) return dir;
    }
    if (!holds_data("") && found) *found = false;
    return "";
}

void command_line_apply(const CommandLine& line)
{
    Config& c = g_world.config;
    if (line.host_players > 0) c.max_players = line.host_players;
    if (!line.join.empty()) {
        c.max_players = 0;
        text_copy(c.host_name, line.join.c_str());
        if (line.join_port) c.port = line.join_port;
    }
    if (line.port) c.port = line.port;
    if (!line.nick.empty()) text_copy(c.nick, line.nick.c_str());
    if (line.window >= 0) config_set_resolution(line.window);
    if (line.no_sound) c.sound_on = 0;
    if (line.classic) c.classic = 1;
    if (line.clock_step >= 0) c.clock_step = line.clock_step;
    if (!line.bots.empty()) c.bots = bot_level_from_name(line.bots.c_str());
    if (line.no_bots) c.bots = BotOff;
    if (!line.scale.empty()) config_scale_from_name(line.scale.c_str(), &c.scale);
    if (line.fullscreen) c.fullscreen = 1;
}

int settings_setup(const CommandLine& line)
{
    SettingsSource source;
    if (!settings_read(line, &source)) return 2;
    command_line_apply(line);
    if (line.save) {
        std::string error;
        if (!config_write(source.save_path.c_str(), &error)) fprintf(stderr, "skarvel: %s\n", error.c_str());
    }
    bool data_found = true;
    text_copy(g_data_dir, data_dir_find(&data_found).c_str());
    // Without its pictures the game would open a black window and never say why: the player reads why on
    // standard error and in a message box, since a game started from a file manager has no terminal.
    if (!data_found && !line.find) {
        std::string why = data_dir_missing_text();
        fprintf(stderr, "skarvel: %s\n", why.c_str());
        platform_alert("Skarvel cannot start", ("Skarvel " + why + ".").c_str());
        return 1;
    }
    return 0;
}
