/*
 * Tests the scripts page logic between the script list and the key bindings. new_script_of_kind
 * builds the blank script for each of five buttons. apply_scripts_card_requests adds or deletes a
 * script and keeps the selection in range. apply_script_key_handling keeps each script's key bound
 * to its current command. Binds are reached through a KeyBinder over a KeyBindings map, and a key
 * is unbound only while its bind still equals the command of the script that held it.
 */
#include <gtest/gtest.h>

#include "binds/binds.hpp"
#include "scripts/script_cfg.hpp"
#include "scripts/page.hpp"

namespace qm {
namespace {

// Returns a copy of s carrying key, so a template can be placed on a key without changing the
// template list.
Script keyed(Script s, std::string key) {
    s.key = std::move(key);
    return s;
}

TEST(ScriptsPage, NewScriptsOfTheFiveButtons) {
    const std::vector<Script> expected = {
        {"New buy", BuyScript{}, std::nullopt},
        {"New toggle", ToggleScript{{"", ""}}, std::nullopt},
        {"New hold", HoldScript{}, std::nullopt},
        {"New alias", AliasScript{}, std::nullopt},
        {"New chat", ChatScript{"", false}, std::nullopt},
    };
    // Index k follows the button order buy, toggle, hold, alias, chat, and k is streamed so a
    // failure names the index.
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(new_script_of_kind(k), expected[k]) << k;
}

TEST(ScriptsPage, AddingSelectsTheNewScript) {
    std::vector<Script> scripts;
    KeyBindings binds;
    std::optional<size_t> selected;
    // With neither a script to add nor an index to delete the call changes nothing, and the
    // selection stays empty.
    apply_scripts_card_requests(scripts, KeyBinder(binds), selected, std::nullopt, std::nullopt);
    EXPECT_FALSE(selected);
    // Each added script is appended and selected, so after these two adds index 1 is selected;
    // neither script has a key, so no bind is written.
    apply_scripts_card_requests(scripts, KeyBinder(binds), selected, new_script_of_kind(1), std::nullopt);
    apply_scripts_card_requests(scripts, KeyBinder(binds), selected, build_script_templates()[0], std::nullopt);
    ASSERT_EQ(scripts.size(), 2u);
    EXPECT_EQ(selected, 1u);
    EXPECT_EQ(scripts[1], build_script_templates()[0]);
    EXPECT_TRUE(binds.empty());
}

TEST(ScriptsPage, DeletingUnbindsOnlyAKeyThatStillRunsTheScript) {
    const std::vector<Script> templates = build_script_templates();
    // F1's bind equals the command of templates[3], the script on F1, while F2 holds a command
    // that is not the one of templates[5].
    std::vector<Script> scripts = {keyed(templates[3], "F1"), keyed(templates[5], "F2"), templates[7]};
    KeyBindings binds;
    set_bind(binds, "F1", "qm_volume");
    set_bind(binds, "F2", "slot3");  // another account's binds, say
    std::optional<size_t> selected = 2;

    // Deleting index 1 leaves F2 as it was, because F2 no longer runs the deleted script.
    apply_scripts_card_requests(scripts, KeyBinder(binds), selected, std::nullopt, 1);
    EXPECT_EQ(binds.at("F2"), "slot3");
    ASSERT_EQ(scripts.size(), 2u);
    // The selected last script is past the end now: the first is selected in the same step.
    EXPECT_EQ(selected, 0u);

    // F1 still ran the script at index 0, so deleting it writes the literal "<unbound>" rather
    // than removing F1 from the map; index 0 stays selected and now holds the former third script.
    apply_scripts_card_requests(scripts, KeyBinder(binds), selected, std::nullopt, 0);
    EXPECT_EQ(binds.at("F1"), "<unbound>");
    EXPECT_EQ(selected, 0u);
    // Deleting the only remaining script empties the list and clears the selection.
    apply_scripts_card_requests(scripts, KeyBinder(binds), selected, std::nullopt, 0);
    EXPECT_TRUE(scripts.empty());
    EXPECT_FALSE(selected);
}

TEST(ScriptsPage, DeletingAChatScriptWithAnEmptyMessageUnbindsItsKey) {
    // Its command is "say " and the binds model stores it trimmed.
    std::vector<Script> scripts = {keyed(new_script_of_kind(4), "F3")};
    KeyBindings binds;
    std::optional<size_t> selected = 0;
    // Showing the chat script with no key choice writes its command onto F3.
    apply_script_key_handling(scripts, 0, scripts[0], KeyBinder(binds), std::nullopt);
    EXPECT_EQ(binds.at("F3"), "say");
    // The unbind happens only because deletion compares F3's stored bind with the trimmed command.
    apply_scripts_card_requests(scripts, KeyBinder(binds), selected, std::nullopt, 0);
    EXPECT_EQ(binds.at("F3"), "<unbound>");
}

TEST(ScriptsPage, KeyChoiceMovesTheKeyBetweenScripts) {
    const std::vector<Script> t = build_script_templates();
    std::vector<Script> scripts = {keyed(t[3], "MOUSE4"), t[5]};
    KeyBindings binds;
    set_bind(binds, "MOUSE4", "qm_volume");

    // B takes A's key: A loses it, the key runs B; A's old bind is not restored anywhere.
    Script before = scripts[1];
    // before is the script as it stood before this call; the handler reads the old key and old
    // command from it and the new ones from scripts[1].
    apply_script_key_handling(scripts, 1, before, KeyBinder(binds), KeyChoice{"MOUSE4"});
    EXPECT_FALSE(scripts[0].key);
    EXPECT_EQ(scripts[1].key, "MOUSE4");
    EXPECT_EQ(binds.at("MOUSE4"), "+qm_mute_voice");

    // Another key: the old one still ran the script and is unbound.
    before = scripts[1];
    // MOUSE4 still held this script's command, so choosing F6 releases MOUSE4 and binds F6.
    apply_script_key_handling(scripts, 1, before, KeyBinder(binds), KeyChoice{"F6"});
    EXPECT_EQ(binds.at("MOUSE4"), "<unbound>");
    EXPECT_EQ(binds.at("F6"), "+qm_mute_voice");

    // "not bound" unbinds a key bound to the script, and leaves one bound elsewhere alone.
    before = scripts[1];
    apply_script_key_handling(scripts, 1, before, KeyBinder(binds), KeyChoice{});
    EXPECT_FALSE(scripts[1].key);
    EXPECT_EQ(binds.at("F6"), "<unbound>");
    // F7 is given to the script while the binds run something else on it, so clearing the choice
    // must leave that bind untouched.
    scripts[1].key = "F7";
    set_bind(binds, "F7", "noclip");
    before = scripts[1];
    apply_script_key_handling(scripts, 1, before, KeyBinder(binds), KeyChoice{});
    EXPECT_EQ(binds.at("F7"), "noclip");
}

TEST(ScriptsPage, AKeyedScriptKeepsItsKeyOnItsCurrentCommand) {
    std::vector<Script> scripts = {keyed(Script{"Buy", BuyScript{{"ak47"}}, std::nullopt}, "F5")};
    KeyBindings binds;  // freshly loaded for another account: merely showing binds the key
    // No key choice re-applies the script's own key, so an empty bindings map gets F5 bound to the
    // script's command.
    apply_script_key_handling(scripts, 0, scripts[0], KeyBinder(binds), std::nullopt);
    EXPECT_EQ(binds.at("F5"), "buy ak47");
    const Script before = scripts[0];
    // The extra item changes the command; the call with the earlier copy rebinds F5 to the joined
    // command, each buy separated by "; ".
    std::get<BuyScript>(scripts[0].kind).items.push_back("vesthelm");
    apply_script_key_handling(scripts, 0, before, KeyBinder(binds), std::nullopt);
    EXPECT_EQ(binds.at("F5"), "buy ak47; buy vesthelm");
    // Edited and moved in one frame: the old key ran the unedited command and is released.
    const Script before2 = scripts[0];
    std::get<BuyScript>(scripts[0].kind).items.pop_back();
    // Here the item is removed and F8 chosen in one call: F5 holds the two-item command of
    // before2, so it is released, and F8 gets the one-item command.
    apply_script_key_handling(scripts, 0, before2, KeyBinder(binds), KeyChoice{"F8"});
    EXPECT_EQ(binds.at("F5"), "<unbound>");
    EXPECT_EQ(binds.at("F8"), "buy ak47");
}

TEST(ScriptsPage, DuplicateKeysFromTheFileSettleOnTheShownScript) {
    const std::vector<Script> t = build_script_templates();
    // Scripts 0 and 1 both claim F1; showing script 1 gives F1 to it and clears the key of script
    // 0, while F2 on script 2 is kept.
    std::vector<Script> scripts = {keyed(t[0], "F1"), keyed(t[1], "F1"), keyed(t[1], "F2")};
    KeyBindings binds;
    apply_script_key_handling(scripts, 1, scripts[1], KeyBinder(binds), std::nullopt);
    EXPECT_EQ(binds.at("F1"), build_script_bind_command(t[1]));
    EXPECT_FALSE(scripts[0].key);
    EXPECT_EQ(scripts[2].key, "F2");
    // Showing the other holder now changes nothing: it no longer holds the key.
    apply_script_key_handling(scripts, 0, scripts[0], KeyBinder(binds), std::nullopt);
    EXPECT_EQ(binds.at("F1"), build_script_bind_command(t[1]));
}

TEST(ScriptsPage, GeneratedText) {
    const std::vector<Script> t = build_script_templates();
    // A script without a key uses the placeholder <key> in its bind line.
    EXPECT_EQ(generated_script_text(t[7]), "bind \"<key>\" \"say gg wp\"");
    EXPECT_EQ(generated_script_text(keyed(t[2], "F4")),
              "bind \"F4\" \"buy flashbang; buy smokegrenade; buy vest\"");
    EXPECT_EQ(generated_script_text(t[5]),
              "alias +qm_mute_voice \"voice_enable 0\"\nalias -qm_mute_voice \"voice_enable 1\"\n"
              "bind \"<key>\" \"+qm_mute_voice\"");
    // The blank state " " produces no alias: the two remaining states become qm_t_1 and qm_t_2,
    // each running its state and pointing qm_t at the other, and qm_t starts at qm_t_1.
    EXPECT_EQ(generated_script_text(keyed(Script{"T", ToggleScript{{"a", " ", "b"}}, std::nullopt}, "MOUSE5")),
              "alias qm_t_1 \"a; alias qm_t qm_t_2\"\nalias qm_t_2 \"b; alias qm_t qm_t_1\"\nalias qm_t qm_t_1\n"
              "bind \"MOUSE5\" \"qm_t\"");
    // With no states qm_t is an empty alias, yet the bind line is still written.
    EXPECT_EQ(generated_script_text(Script{"T", ToggleScript{}, std::nullopt}), "alias qm_t \"\"\nbind \"<key>\" \"qm_t\"");
}

TEST(ScriptsPage, MultiInputWarning) {
    const Script hold{"Jump fwd", HoldScript{"+forward; +jump", "-forward; -jump"}, std::nullopt};
    const std::vector<Script> scripts = {hold};
    // The warning lists the movement inputs of the press command, + signs dropped and joined by "
    // + ".
    EXPECT_EQ(multi_input_warning(hold, scripts),
              "\xE2\x9A\xA0 This runs forward + jump on one key - CS2 ignores such binds on official servers.");
    const Script one{"Jump", HoldScript{"+jump", "-jump"}, std::nullopt};
    // One movement input, or a script with no such input, gives an empty string.
    EXPECT_EQ(multi_input_warning(one, {one}), "");
    EXPECT_EQ(multi_input_warning(build_script_templates()[0], {}), "");
}

}  // namespace
}  // namespace qm
