/*
 * Tests how scripts follow commands typed onto keys in a BindsEditor. bind_script_to_key gives the
 * command that runs a script on a key. apply_key_command stores a command on a key and moves or
 * clears script keys so they match what each key runs. program_cfg_needed tells whether any keyed
 * script needs generated aliases.
 */
#include "scripts/script_keys.hpp"

#include <gtest/gtest.h>

#include "scripts/script_cfg.hpp"

namespace qm {
namespace {

Script hold_script(std::string name, std::optional<std::string> key = std::nullopt) {
    return Script{std::move(name), HoldScript{"+duck", "-duck"}, std::move(key)};
}

TEST(ScriptKeys, ScriptsFollowTheirKeys) {
    BindsEditor e;
    std::vector<Script> scripts = {hold_script("Crouch jump", "MOUSE4"), hold_script("Walk"),
                                   Script{"Say", ChatScript{"", false}, std::nullopt}};
    // For a hold script the command is its alias name with a leading +.
    const std::string cmd = bind_script_to_key(scripts, 1, "MOUSE4");
    EXPECT_EQ(cmd, std::string("+").append(script_alias_name(scripts[1])));
    // Storing the command on MOUSE4 takes the key from script 0, gives it to script 1 and marks
    // the edit text as using a program script.
    apply_key_command(e, scripts, "MOUSE4", cmd);
    EXPECT_FALSE(scripts[0].key);
    EXPECT_EQ(scripts[1].key, "MOUSE4");
    EXPECT_EQ(e.current.at("MOUSE4"), cmd);
    EXPECT_TRUE(uses_program_script(e.edit_text));

    // Typing another command lets the script go.
    apply_key_command(e, scripts, "MOUSE4", "+jump");
    EXPECT_FALSE(scripts[1].key);

    // A chat script whose command ends in a blank keeps its key.
    apply_key_command(e, scripts, "F1", bind_script_to_key(scripts, 2, "F1"));
    EXPECT_EQ(scripts[2].key, "F1");
}

TEST(ScriptKeys, ProgramCfgNeededOnlyForAliasScriptsOnKeys) {
    // Buy and chat scripts run as plain commands; toggle, alias and hold scripts need aliases, but
    // only once they have a key, as the unkeyed hold script shows.
    EXPECT_FALSE(program_cfg_needed({hold_script("x")}));
    EXPECT_FALSE(program_cfg_needed({Script{"b", BuyScript{{"ak47"}}, "F1"}, Script{"c", ChatScript{"gg", true}, "F2"}}));
    EXPECT_TRUE(program_cfg_needed({Script{"t", ToggleScript{{"a", "b"}}, "F3"}}));
    EXPECT_TRUE(program_cfg_needed({Script{"a", AliasScript{"slot1"}, "F4"}}));
    EXPECT_TRUE(program_cfg_needed({hold_script("h", "MOUSE4")}));
}

}  // namespace
}  // namespace qm
