// The rejoin files: their folder by platform and environment, the strict reader, the names, and files in the
// folder that are not ours to believe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "shell/platform.h"
#include "shell/rejoin_file.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// Checks the rejoin token files from the bottom up: first the text form, the file names and the
// choice of folder, none of which need a saved file, then real saves and loads under a temporary
// root. The fixture steers the code through environment variables, which have to be set before a
// save or load, and works out the same folder itself so that it can inspect or plant files there.
// Token 0 means "no token" throughout: the parser and the loader return it for whatever they
// refuse, and saving it removes the file.
uint32_t parse(const std::string& text)
{
    return rejoin_file_parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(RejoinFile, ReadsExactlyWhatItWritesAndNothingElse)
{
    // The middle token begins with a zero digit, so a writer that dropped leading zeros would fail
    // here.
    for (uint32_t token : {1u, 0x0badf00du, 0xFFFFFFFFu}) EXPECT_EQ(parse(rejoin_file_text(token)), token);
    const std::string good = rejoin_file_text(0x12ab34cd);
    // The last six texts are 26 bytes long, 17 of prefix, eight digits and a newline, so length
    // alone cannot refuse them. The NUL case passes its length because a plain C string would end
    // at the NUL, and its literal is split because "\04" would be read as one octal escape.
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {good.substr(0, good.size() - 1), "no newline"},
        {good + "\n", "a byte too many"},
        {good + std::string(200, 'x'), "long"},
        {"skarvel-rejoin 1 12AB34CD\n", "uppercase digits"},
        {"skarvel-rejoin 2 12ab34cd\n", "another version"},
        {"skarvel-rejoin 1 12ab34c \n", "a space for a digit"},
        {"skarvel-rejoin 1 -2ab34cd\n", "a sign"},
        {std::string("skarvel-rejoin 1 12ab\0" "4cd\n", 26), "a NUL inside"},
        {"skarvel-rejoin 1 00000000\n", "token 0 is none"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse(c.text), 0u) << c.why;
    // The length is the right one, so the null pointer itself has to be noticed before a byte is
    // read.
    EXPECT_EQ(rejoin_file_parse(nullptr, 26), 0u);
}

TEST(RejoinFile, NamesKeepNicksInsideTheFolderAndApartByCase)
{
    EXPECT_EQ(rejoin_file_name(0x7F000001, 27015, "ann"), "127.0.0.1-27015-ann");
    // Capitals are written as an underscore and their hex code, 'A' being 41, so "Ann" and "ann"
    // stay two files even where the file system ignores case.
    EXPECT_EQ(rejoin_file_name(0xC0A80102, 1, "Ann"), "192.168.1.2-1-_41nn");
    // With '.' as _2e and '/' as _2f the nick cannot climb out of the folder.
    EXPECT_EQ(rejoin_file_name(0x7F000001, 2, "../x"), "127.0.0.1-2-_2e_2e_2fx");
    EXPECT_EQ(rejoin_file_name(0x7F000001, 2, "a\\b:c"), "127.0.0.1-2-a_5cb_3ac");
    EXPECT_EQ(rejoin_file_name(0x7F000001, 2, nullptr), "127.0.0.1-2-");
    EXPECT_NE(rejoin_file_name(1, 2, "ann"), rejoin_file_name(1, 3, "ann"));
    // However long the text, the name stays short.
    EXPECT_LE(rejoin_file_name(0xFFFFFFFF, 65535, std::string(500, '%').c_str()).size(), 140u);
}

#ifndef _WIN32
TEST(RejoinFile, FolderFromRuntimeThenCacheThenHome)
{
    // The runtime folder gets just "skarvel" added, the cache folders "skarvel/rejoin". With
    // nothing usable set the answer is an empty string.
    struct Case {
        const char *runtime, *cache, *home, *want;
    } cases[] = {
        {"/run/user/7", "/c", "/h", "/run/user/7/skarvel"},
        {nullptr, "/c", "/h", "/c/skarvel/rejoin"},
        {"relative", "also/relative", "/h", "/h/.cache/skarvel/rejoin"}, // relative values are ignored
        {"", nullptr, "/h", "/h/.cache/skarvel/rejoin"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        // All three variables are set for each row, nullptr included, so the values of the machine
        // running the test do not decide a case.
        Env env;
        env.set("XDG_RUNTIME_DIR", c.runtime);
        env.set("XDG_CACHE_HOME", c.cache);
        env.set("HOME", c.home);
        EXPECT_EQ(platform_rejoin_dir(), c.want) << (c.runtime ? c.runtime : "-") << " " << (c.cache ? c.cache : "-");
    }
}
#else
TEST(RejoinFile, FolderInLocalAppData)
{
    Env env;
    env.set("LOCALAPPDATA", "C:\\Users\\ann\\AppData\\Local");
    EXPECT_EQ(platform_rejoin_dir(), "C:\\Users\\ann\\AppData\\Local\\Skarvel\\rejoin");
}
#endif

// Gives each test an empty root and points the platform's folder lookup into it. The rejoin folder
// itself is not created, so the first save has to make it.
class RejoinFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        root_ = fs::temp_directory_path() / ("skarvel-rejoin-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The same path can come up again in a later run, so leftovers go first.
        fs::remove_all(root_);
        fs::create_directories(root_);
#ifdef _WIN32
        env_.set("LOCALAPPDATA", root_.string().c_str());
        dir_ = root_ / "Skarvel" / "rejoin";
#else
        // The runtime folder would win over the cache folder, so it must be unset for dir_ to be
        // the folder in use.
        env_.set("XDG_RUNTIME_DIR", nullptr);
        env_.set("XDG_CACHE_HOME", (root_ / "cache").c_str());
        dir_ = root_ / "cache" / "skarvel" / "rejoin";
#endif
    }
    void TearDown() override
    {
        std::error_code ec;
        // With the error code a failed clean-up does not throw.
        fs::remove_all(root_, ec);
    }
    fs::path file(const char* nick) const { return dir_ / rejoin_file_name(0x7F000001, 4000, nick); }
    fs::path root_, dir_;
    Env env_;
};

TEST_F(RejoinFiles, KeptPerHostPortAndNickThenRemoved)
{
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "ann"), 0u) << "nothing kept yet";
    rejoin_file_save(0x7F000001, 4000, "ann", 0xCAFE0001);
    rejoin_file_save(0x7F000001, 4001, "ann", 0xCAFE0002);
    rejoin_file_save(0x7F000001, 4000, "Ann", 0xCAFE0003);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "ann"), 0xCAFE0001u);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4001, "ann"), 0xCAFE0002u);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "Ann"), 0xCAFE0003u);
    EXPECT_EQ(rejoin_file_load(0x7F000002, 4000, "ann"), 0u);
    rejoin_file_save(0x7F000001, 4000, "ann", 0xCAFE0004);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "ann"), 0xCAFE0004u) << "a new match's token replaces the old";
    rejoin_file_save(0x7F000001, 4000, "ann", 0);
    EXPECT_FALSE(fs::exists(file("ann")));
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "ann"), 0u);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "Ann"), 0xCAFE0003u);
    // Two remain: "ann" on port 4001 and "Ann" on port 4000.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

#ifndef _WIN32
TEST_F(RejoinFiles, OnlyTheUserCanReadThemAndTheyTrustNoOtherFile)
{
    rejoin_file_save(0x7F000001, 4000, "ann", 0xCAFE0001);
    struct stat st;
    ASSERT_EQ(stat(file("ann").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The parent, cache/skarvel, was also made by the save, since SetUp stops at the root.
    ASSERT_EQ(stat(dir_.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folders made on the way are the user's too";
    // A file others could have read is a token others know.
    ASSERT_EQ(chmod(file("ann").c_str(), 0644), 0);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "ann"), 0u);
    // A link to a file elsewhere, however well formed, is not followed.
    std::ofstream(root_ / "elsewhere") << rejoin_file_text(0xCAFE0009);
    // The mode is made right so that the link is the one reason left to refuse it.
    chmod((root_ / "elsewhere").c_str(), 0600);
    ASSERT_EQ(symlink((root_ / "elsewhere").c_str(), file("bob").c_str()), 0);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "bob"), 0u);
    // A FIFO does not hang the reader; a folder and a huge file are no tokens.
    ASSERT_EQ(mkfifo(file("cat").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and there is none here.
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "cat"), 0u);
    fs::create_directory(file("dan"));
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "dan"), 0u);
    // The file starts with a well-formed token and goes on for 1 MiB of spaces, so reading just
    // the beginning is not enough to accept it.
    std::ofstream(file("eve")) << rejoin_file_text(0xCAFE0005) << std::string(1 << 20, ' ');
    chmod(file("eve").c_str(), 0600);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "eve"), 0u);
    // A folder opened to others is closed again before a token goes in.
    ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
    rejoin_file_save(0x7F000001, 4000, "fay", 0xCAFE0006);
    ASSERT_EQ(stat(dir_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "fay"), 0xCAFE0006u);
    // A link where the file would go is replaced, never written through.
    ASSERT_EQ(symlink((root_ / "elsewhere").c_str(), file("gus").c_str()), 0);
    rejoin_file_save(0x7F000001, 4000, "gus", 0xCAFE0007);
    // A link would have loaded as 0, as "bob" did, so the token coming back shows that an ordinary
    // file took its place.
    EXPECT_EQ(rejoin_file_load(0x7F000001, 4000, "gus"), 0xCAFE0007u);
    std::ifstream in(root_ / "elsewhere");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, rejoin_file_text(0xCAFE0009));
}
#endif

} // namespace
