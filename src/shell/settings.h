// The settings for this run: found, read, checked, overridden by the command line, saved with --save; and the
// folder the pictures and sounds come from.
#pragma once

#include <string>

#include "shell/command_line.h"

// The file the run's settings come from (or --save writes to when none was found).
struct SettingsSource {
    std::string path;
    bool found = false;
};

// Where the settings are: --settings FILE; else system/config.cfg in the working folder, where the game has
// always looked; else config.cfg in the user's config folder. found is false when the file is not there.
SettingsSource settings_locate(const CommandLine& line);
// Reads the settings (the shipped defaults when there is no file), printing one warning line for each value
// that fell back. False, with a line on stderr, when the file named by --settings is missing and --save
// was not given.
bool settings_read(const CommandLine& line, SettingsSource* source);
// Everything before the records are made: read, apply the flags, save with --save, find the data folder.
// 0 to go on, else the exit status.
int settings_setup(const CommandLine& line);

// The first folder holding the pictures and sounds: the `data` setting, the program's folder, the installed
// data folder, the working folder. Empty for the working folder.
std::string data_dir_find();
