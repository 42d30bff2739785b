// Where the pictures and sounds are read from: the folder the start-up found, or the working folder.
#pragma once

#include <cstddef>

// Empty: names are read relative to the working folder.
extern char g_data_dir[512];

// The file's path under the data folder, bounded by cap.
void data_file_path(char* out, size_t cap, const char* relative);
