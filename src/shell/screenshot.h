// Screenshots: the picture as shown, written as a PNG into the user's pictures folder.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The file name for a screenshot taken at local time t: "Skarvel-YYYY-MM-DD-HHMMSS.png", with "-2", "-3", ...
// before the extension for the ones after the first in the same second (tries counts from 1).
std::string screenshot_name(const std::tm& t, int tries);
// Writes width x height pixels of 0x00RRGGBB as an RGB PNG, row 0 at the top; flipped takes the rows bottom
// first, as a flipped surface shows them. False when the file cannot be written.
bool screenshot_write_png(const std::string& path, const uint32_t* pixels, int width, int height, bool flipped);
// Where screenshots go: <pictures>/Skarvel; empty when there is no pictures folder.
std::string screenshot_dir();
// A path as the player is told it: the home folder written "~" (not on Windows).
std::string screenshot_path_for_player(const std::string& path);
// Saves the picture into <pictures>/Skarvel, making the folder, under a name not yet taken there. The file's
// name, or "" with *error set when it cannot be saved.
std::string screenshot_save(const uint32_t* pixels, int width, int height, bool flipped, std::string* error);
