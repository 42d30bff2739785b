// The binding table from the settings: each line read, refused or written back as the player wrote it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "world/bindings.h"
#include "world/config.h"
#include "world/world.h"

namespace {

const char* const Items = "a b c 0 0 h 27960 1 1 1 10\n";

struct LineCase {
    const char* line;
    bool taken;
    const char* written; // what --save writes for the action, "" for nothing (its default)
};

// Every action starts at its default; a line changes only the action it names, and --save writes it back in
// the table's own spelling.
TEST(Bindings, SettingsLinesSetTheirActionOrAreRefusedWithAWarning)
{
    const LineCase cases[] = {
        {"bind_left Left A", true, "bind_left Left A"},
        {"bind_left left a", true, "bind_left Left A"}, // names in any case
        {"bind_shoot F9", true, "bind_shoot F9"},
        {"bind_continue Enter Space", true, "bind_continue Enter Space"},
        {"bind_taunt none", true, "bind_taunt none"},
        {"bind_left Left", true, ""}, // the default itself
        {"pad_shoot rightshoulder", true, "pad_shoot rightshoulder"},
        {"pad_up righty- dpup", true, "pad_up righty- dpup"},
        {"pad_swing righttrigger+", true, "pad_swing righttrigger+"},
        {"pad_start none", true, "pad_start none"},
        {"bind_left Left A B", false, ""}, // at most two keys
        {"bind_left Joystick", false, ""},
        {"bind_left", false, ""},
        {"pad_left leftx", false, ""}, // an axis needs its sign
        {"pad_left wheel+", false, ""},
        {"pad_left a b c", false, ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        g_world.config = Config{};
        ConfigWarnings warnings;
        config_parse((std::string(Items) + c.line + "\n").c_str(), &warnings);
        EXPECT_EQ(warnings.empty(), c.taken);
        std::string text = config_text();
        std::string tail = text.substr(text.find("10\n") + 3);
        // Like every known key, a refused line leaves the default, which --save does not write.
        EXPECT_EQ(tail, c.written[0] ? std::string(c.written) + "\n" : "");
        const std::string action = std::string(c.line).substr(std::string(c.line).find('_') + 1,
                                                              std::string(c.line).find(' ') - std::string(c.line).find('_') - 1);
        const int a = action_from_name(action.c_str());
        ASSERT_GE(a, 0);
        for (int other = 0; other < ActionCount; other++) {
            if (other == a) continue;
            EXPECT_TRUE(memcmp(g_world.config.bindings.keys[other], bindings_default().keys[other], KeysPerAction) == 0)
                << action_name(other);
        }
        if (!c.taken) {
            EXPECT_TRUE(g_world.config.bindings == bindings_default());
        }
    }
}

TEST(Bindings, ReadLinesActOnTheirKeysAndInputs)
{
    g_world.config = Config{};
    config_parse((std::string(Items) + "bind_left Left A\nbind_taunt none\npad_shoot rightshoulder\n").c_str());
    const Bindings& b = g_world.config.bindings;
    EXPECT_TRUE(binding_has_key(b, ActLeft, 'A'));
    EXPECT_TRUE(binding_has_key(b, ActLeft, KeyLeft));
    EXPECT_FALSE(binding_has_key(b, ActRight, 'A'));
    EXPECT_FALSE(binding_has_key(b, ActTaunt, KeyD));
    EXPECT_FALSE(binding_has_key(b, ActTaunt, 0)) << "an empty place is no key";
    EXPECT_EQ(pad_source_name(b.pads[ActShoot][0]), "rightshoulder");
    EXPECT_EQ(b.pads[ActShoot][1], PadSource{});
}

// Today's keys, as the README lists them: one missing default would leave a player without a key.
TEST(Bindings, DefaultsAreTheGamesKeys)
{
    const struct {
        int action;
        const char* keys;
        const char* pads;
    } rows[] = {
        {ActLeft, "Left", "leftx- dpleft"}, {ActRight, "Right", "leftx+ dpright"}, {ActUp, "Up", "lefty- dpup"},
        {ActDown, "Down", "lefty+ dpdown"}, {ActShoot, "Z", "a"},                   {ActSoftShot, "X", "b"},
        {ActSwing, "C", "x"},               {ActTaunt, "D", "y"},                   {ActContinue, "Space", "start"},
        {ActStart, "S", "start"},           {ActBots, "B", ""},                     {ActBack, "Escape", "back"},
        {ActScreenshot, "F12", ""},         {ActKick, "K", ""},         {ActMenuUp, "Up", "dpup"},                  {ActMenuDown, "Down Tab", "dpdown"},
        {ActMenuLeft, "Left", ""},          {ActMenuRight, "Right", ""},            {ActMenuSelect, "Enter", "a"},
        {ActReplayPause, "Space", "start a"}, {ActReplayStep, "Period", "x"},     {ActReplayBack, "Left", "dpleft"},
        {ActReplayForward, "Right", "dpright"}, {ActReplaySlower, "Down", "dpdown"}, {ActReplayFaster, "Up", "dpup"},
        {ActReplayFollow, "F Tab", "y"},    {ActReplayNext, "N", "rightshoulder"},  {ActReplayPrevious, "P", "leftshoulder"},
        {ActChat, "Enter", ""}, {ActTeamChat, "T", ""}, {ActPhrase1, "F1", ""}, {ActPhrase2, "F2", ""},
        {ActPhrase3, "F3", ""}, {ActPhrase4, "F4", ""}, {ActPause, "P", ""},
    };
    ASSERT_EQ(std::size(rows), (size_t)ActionCount);
    const Bindings& d = bindings_default();
    for (const auto& r : rows) {
        SCOPED_TRACE(action_name(r.action));
        std::string keys, pads;
        for (uint8_t k : d.keys[r.action]) {
            if (k) keys += (keys.empty() ? "" : " ") + std::string(key_name(k));
        }
        for (const PadSource& s : d.pads[r.action]) {
            if (s.kind != PadSourceKind::Off) pads += (pads.empty() ? "" : " ") + pad_source_name(s);
        }
        EXPECT_EQ(keys, r.keys);
        EXPECT_EQ(pads, r.pads);
    }
    // Every name the table writes reads back as the same key.
    for (int code = 1; code < 256; code++) {
        const char* name = key_name(code);
        if (name[0]) {
            EXPECT_EQ(key_from_name(name), code) << name;
        }
    }
}

} // namespace
