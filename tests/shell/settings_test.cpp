// Where the pictures and sounds are taken from: the `data` setting first, then the program's own folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "shell/platform.h"
#include "shell/settings.h"
#include "world/config.h"
#include "world/text.h"
#include "world/world.h"

namespace {

namespace fs = std::filesystem;

TEST(DataFolder, TheDataSettingComesFirstThenTheProgramsFolder)
{
    fs::path dir = fs::temp_directory_path() / ("skarvel-data-" + std::to_string(getpid()));
    fs::create_directories(dir / "bitmaps");
    config_defaults();

    // The test program sits in the run folder, beside the generated pictures.
    EXPECT_TRUE(fs::equivalent(platform_program_dir(), fs::path(SKARVEL_RUN_DIR))) << platform_program_dir();
    EXPECT_EQ(data_dir_find(), platform_program_dir());

    // A data folder without the rink is passed over.
    text_copy(g_world.config.data_dir, dir.string().c_str());
    EXPECT_EQ(data_dir_find(), platform_program_dir());
    std::ofstream(dir / "bitmaps" / "field.bmp") << "BM";
    EXPECT_EQ(data_dir_find(), dir.string());
    fs::remove_all(dir);
    config_defaults();
}

} // namespace
