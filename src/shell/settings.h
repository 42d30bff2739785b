// The settings for this run: found, read, checked, overridden by the command line, saved with --save; and the
// folder the pictures and sounds come from.
#pragma once

#include <string>

#include "shell/command_line.h"

// The file the run's settings come from, and where the game writes its choices (--save, the start screen).
struct SettingsSource {
    std::string path;      // read from; when none was found, where saving makes one
    std::string save_path; // path, except for the shipped file: the user's config folder then
    bool found = false;
    // The only file found is the one shipped in the program's own folder, unchanged: nobody has chosen yet.
    bool shipped = false;
};

// Where the settings are: --settings FILE; else system/config.cfg in the working folder, where the game has
// always looked, unless it is the shipped file; else config.cfg in the user's config folder; else the shipped
// file. found is false when no file is there.
SettingsSource settings_locate(const CommandLine& line);
// Whether the file at path is the program's own system/config.cfg as shipped (its text the shipped defaults).
bool settings_file_is_shipped(const std::string& path);
// Reads the settings (the shipped defaults when there is no file), printing one warning line for each value
// that fell back. False, with a line on stderr, when the file named by --settings is missing and --save
// was not given.
bool settings_read(const CommandLine& line, SettingsSource* source);
// Everything before the records are made: read, apply the flags, save with --save, find the data folder.
// 0 to go on, else the exit status: 2 when the settings named cannot be read, 1 without the pictures and
// sounds (said on stderr and in a message box).
int settings_setup(const CommandLine& line);

// The first folder holding the pictures and sounds: the `data` setting, the program's folder, the installed
// data folder, the working folder. Empty for the working folder, and when no folder holds them (found false).
std::string data_dir_find(bool* found = nullptr);
// Why the game cannot start without its pictures and sounds, one line for the player.
std::string data_dir_missing_text();
