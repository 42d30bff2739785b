// The data folder prefix for the pictures' and sounds' relative names.
#include "world/data_files.h"

#include "world/text.h"

char g_data_dir[512];

void data_file_path(char* out, size_t cap, const char* relative)
{
    if (g_data_dir[0] == '\0') {
        text_copy(out, cap, relative);
    } else {
        text_format(out, cap, "%s/%s", g_data_dir, relative);
    }
}
