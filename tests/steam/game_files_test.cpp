/*
 * Tests for reading and writing the game's convars and key bindings files, hooking the program's
 * cfg into autoexec.cfg, and the guard that refuses while CS2 runs. Each test builds files in a
 * TempDir, often from a stored fixture, calls the function under test, and checks both the
 * returned value or error and the bytes left on disk. Errors are checked through outer() for the
 * context line, root() for the innermost reason, chain() for every line, and display() for the
 * joined message. A rule checked again and again is that any refused or failed write leaves the
 * target file byte for byte as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "core/fs.hpp"
#include "steam/game_files.hpp"
#include "game_fixtures.hpp"
#include "steam/steam.hpp"
#include "support/temp_dir.hpp"
#include "steam/vdf.hpp"

namespace qm {
namespace {

using test::TempDir;

// read_convars and set_convars take the folder and look for kConvars inside it, while the key
// bindings functions take the full file path.
const char kConvars[] = "cs2_user_convars_0_slot0.vcfg";
const char kKeys[] = "cs2_user_keys_0_slot0.vcfg";

// Build the context line that errors carry, using path_display, so expectations match the text the
// code formats rather than the raw path.
std::string reading(const fs::path& p) { return fmt::format("reading {}", path_display(p)); }
std::string writing(const fs::path& p) { return fmt::format("writing {}", path_display(p)); }

TEST(Convars, ReadRealFile) {
    TempDir t;
    t.write(kConvars, test::fixture(kConvars));
    auto map = read_convars(t.path());
    ASSERT_TRUE(map) << map.error().display();
    // The fixture spells this key "CL_CrosshairSize" (see SetKeepsEverythingElse), so the map's
    // keys come back lower-cased.
    EXPECT_EQ(map->at("cl_crosshairsize"), "3");
    EXPECT_EQ(map->at("cl_a"), "2");  // the later entry wins
    EXPECT_EQ(map->at("voice_modenable"), "true");
    // "nested" is an object and "kept" sits outside convars; neither counts, and 7 is what remains
    // of the fixture.
    EXPECT_FALSE(map->count("nested"));
    EXPECT_FALSE(map->count("kept"));
    EXPECT_EQ(map->size(), 7u);
}

TEST(Convars, ShapesWithoutConvars) {
    TempDir t;
    // An empty text, another root, a string where "config" or "convars" should be an object: each
    // yields an empty map, not an error.
    for (std::string_view text : {"", "\"other\" { }", "\"config\" \"x\"", "\"config\" { \"convars\" \"x\" }"}) {
        t.write(kConvars, text);
        auto map = read_convars(t.path());
        ASSERT_TRUE(map) << text;
        EXPECT_TRUE(map->empty()) << text;
    }
    // The section names match without regard to case, and "ÄB_C" is lowered to "äb_c", so the
    // lowering covers more than ASCII.
    t.write(kConvars, "\"CONFIG\" { \"Convars\" { \"ÄB_C\" \"1\" } }");
    EXPECT_EQ(read_convars(t.path())->at("äb_c"), "1");  // full Unicode lower case
}

TEST(Convars, ReadErrors) {
    TempDir t;
    auto missing = read_convars(t.path());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().outer(), reading(t / kConvars));
    // is_not_found lets callers tell a missing file apart from one that could not be read for
    // another reason.
    EXPECT_TRUE(missing.error().is_not_found());

    t.write(kConvars, "\"config\" {");
    auto bad = read_convars(t.path());
    ASSERT_FALSE(bad);
    // A truncated tree gives exactly this message, with no reading context in front.
    EXPECT_EQ(bad.error().display(), "could not parse convars file");

    // A lone 0xFF byte is not valid UTF-8; that failure carries the reading context.
    t.write(kConvars, "\"config\" { \"convars\" { \"a\" \"\xFF\" } }");
    auto not_utf8 = read_convars(t.path());
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().display(), reading(t / kConvars) + ": stream did not contain valid UTF-8");
}

TEST(Convars, SetKeepsEverythingElse) {
    TempDir t;
    t.write(kConvars, test::fixture(kConvars));
    const ConvarPair pairs[] = {{"cl_crosshairsize", "5"}, {"cl_new_one", "7"}, {"nested", "flat"}};
    ASSERT_TRUE(set_convars(t.path(), pairs));
    const std::string text = t.read(kConvars);
    // The existing key keeps its own spelling and place in the file (still right before
    // cl_crosshairgap); only its value changes.
    EXPECT_NE(text.find("\t\t\"CL_CrosshairSize\"\t\t\"5\"\n\t\t\"cl_crosshairgap\""), std::string::npos) << text;
    auto tree = parse_vdf(text);
    ASSERT_TRUE(tree);
    const VdfObject& convars = *get_object(*get_object(*tree, "config"), "convars");
    // A key not yet present is appended as the last entry of convars.
    EXPECT_EQ(convars.entries.back(), (VdfEntry{"cl_new_one", VdfValue(std::string("7"))}));
    // "nested" was an object in the fixture; setting it leaves a plain string value.
    EXPECT_EQ(*get_str(convars, "nested"), "flat");
    EXPECT_EQ(*get_str(convars, "CL_A"), "1");  // later duplicates stay as they were
    // A section next to convars comes through the rewrite untouched.
    EXPECT_EQ(*get_str(*get_object(*get_object(*tree, "config"), "cvars_extra"), "kept"), "yes");
}

TEST(Convars, SetCreatesMissingObjects) {
    TempDir t;
    t.write(kConvars, "\"other\"\t\t\"1\"\n");
    const ConvarPair pairs[] = {{"b", "2"}, {"a", "1"}};
    ASSERT_TRUE(set_convars(t.path(), pairs));
    // With no config object, both objects are created after the existing content, in the file's
    // tab layout, and the pairs keep the order given ("b" before "a") rather than being sorted.
    EXPECT_EQ(t.read(kConvars),
              "\"other\"\t\t\"1\"\n\"config\"\n{\n\t\"convars\"\n\t{\n\t\t\"b\"\t\t\"2\"\n\t\t\"a\"\t\t\"1\"\n\t}\n}\n");
}

TEST(Convars, SetLeavesUnreadableFilesAlone) {
    TempDir t;
    const ConvarPair pairs[] = {{"a", "1"}};
    // Unlike write_key_bindings, setting convars needs the file to exist: a missing one fails with
    // the reading context and is not created.
    auto missing = set_convars(t.path(), pairs);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().outer(), reading(t / kConvars));
    EXPECT_FALSE(path_exists(t / kConvars));

    // An unclosed object and a 0xC0 byte (not valid UTF-8) both fail, and the file keeps its exact
    // bytes.
    for (std::string_view text : {std::string_view("\"config\" { \"convars\" {"), std::string_view("\"a\" \"\xC0\"")}) {
        t.write(kConvars, text);
        EXPECT_FALSE(set_convars(t.path(), pairs));
        EXPECT_EQ(t.read(kConvars), text);
    }
}

TEST(KeyBindingsFile, ReadRealFile) {
    TempDir t;
    auto path = t.write(kKeys, test::fixture(kKeys));
    auto b = read_key_bindings(path);
    ASSERT_TRUE(b) << b.error().display();
    // Keys keep their case, and two spellings of one key collapse into one entry.
    EXPECT_EQ(b->at("MOUSE1"), "+attack; +jump");  // "mouse1" then "MOUSE1": the later wins
    EXPECT_EQ(b->at("KP_1"), "buy ak47; buy vesthelm");
    EXPECT_EQ(b->at("SEMICOLON"), "<unbound>");
    EXPECT_EQ(b->at("\\"), "teammenu");  // the game writes the backslash key bare
    EXPECT_EQ(b->at("y"), "say gl hf; gg");
    EXPECT_EQ(b->at("F3"), "exec C:\\cfgs\\practice");
    EXPECT_FALSE(b->count("JOYSTICK"));
    EXPECT_FALSE(b->count("MOUSE_X"));  // analog bindings are another section
    // 16 pins the number of ordinary bindings in the fixture.
    EXPECT_EQ(b->size(), 16u);

    t.write(kKeys, "\"config\" { \"bindings\" {");
    auto bad = read_key_bindings(path);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().display(), "could not parse key bindings file");
    auto missing = read_key_bindings(t / "none.vcfg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().outer(), reading(t / "none.vcfg"));
}

TEST(KeyBindingsFile, WriteKeepsOtherSections) {
    TempDir t;
    // Sections before and after "config" frame the fixture, to show the writer keeps them.
    auto path = t.write(kKeys, "\"head\"\t\t\"h\"\n" + test::fixture(kKeys) + "\"tail\" { \"x\" \"y\" }\n");
    KeyBindings b{{"a", "+moveleft"}, {"F1", "<unbound>"}, {"0", "+jump"}, {"\\", "say C:\\x"}, {"e", ""}};
    ASSERT_TRUE(write_key_bindings(b, path));
    // The whole file is written again in tab layout ("tail" on one line becomes several),
    // "version" stays ahead of the bindings, the bindings come out in byte order (0, F1,
    // backslash, a, e), the backslash key and values are written without escapes, and an empty
    // value stays as "".
    EXPECT_EQ(t.read(kKeys),
              "\"head\"\t\t\"h\"\n"
              "\"config\"\n{\n"
              "\t\"version\"\t\t\"1\"\n"
              "\t\"bindings\"\n\t{\n"
              "\t\t\"0\"\t\t\"+jump\"\n"
              "\t\t\"F1\"\t\t\"<unbound>\"\n"
              "\t\t\"\\\"\t\t\"say C:\\x\"\n"
              "\t\t\"a\"\t\t\"+moveleft\"\n"
              "\t\t\"e\"\t\t\"\"\n"
              "\t}\n"
              "\t\"analogbindings\"\n\t{\n"
              "\t\t\"MOUSE_X\"\t\t\"yaw\"\n\t\t\"MOUSE_Y\"\t\t\"pitch\"\n\t\t\"JOY_AXIS_X\"\t\t\"strafe\"\n"
              "\t}\n"
              "}\n"
              "\"tail\"\n{\n\t\"x\"\t\t\"y\"\n}\n");
    // Reading the written file gives back exactly the map that was written.
    EXPECT_EQ(*read_key_bindings(path), b);

    ASSERT_TRUE(write_key_bindings({}, path));
    // Writing no bindings keeps an empty "bindings" object rather than dropping it.
    EXPECT_NE(t.read(kKeys).find("\t\"bindings\"\n\t{\n\t}\n"), std::string::npos);
}

TEST(KeyBindingsFile, WriteMissingAndUnreadable) {
    TempDir t;
    // A missing file is created holding only config and bindings.
    ASSERT_TRUE(write_key_bindings({{"SPACE", "+jump"}}, t / kKeys));
    EXPECT_EQ(t.read(kKeys), "\"config\"\n{\n\t\"bindings\"\n\t{\n\t\t\"SPACE\"\t\t\"+jump\"\n\t}\n}\n");

    // Only a missing file counts as empty: anything else keeps the game's file as it is.
    const struct {
        std::string_view text, error;
    } bad[] = {
        {"\"config\" { \"bindings\" { \"a\" \"b\" } \"analogbindings\" {", "could not parse key bindings file"},
        {"\"config\" { \"bindings\" { \"a\" \"\xFF\" } }", "stream did not contain valid UTF-8"},
    };
    for (const auto& c : bad) {
        auto path = t.write(kKeys, c.text);
        auto r = write_key_bindings({{"SPACE", "+jump"}}, path);
        ASSERT_FALSE(r) << c.text;
        // root() is the parse or UTF-8 reason; the file still holds the bad text, so it is never
        // treated as empty and overwritten.
        EXPECT_EQ(r.error().root(), c.error);
        EXPECT_EQ(t.read(kKeys), c.text);
    }

    auto no_folder = write_key_bindings({{"a", "b"}}, t / "nope" / kKeys);
    ASSERT_FALSE(no_folder);
    // A missing folder fails on the write step, so the context is "writing", not "reading".
    EXPECT_EQ(no_folder.error().outer(), writing(t / "nope" / kKeys));
}

// What the game's form cannot spell is refused before anything is written.
TEST(GameFiles, RefuseTextsTheGameCannotRead) {
    TempDir t;
    const std::string keys_before = test::fixture(kKeys);
    auto keys = t.write(kKeys, keys_before);
    const std::string convars_before = test::fixture(kConvars);
    t.write(kConvars, convars_before);

    const KeyBindings quoted{{"SPACE", "+jump"}, {"y", "say \"gl hf\""}};
    // A double quote in a value would end the text early in the game's format, so the write is
    // refused with the key named.
    auto r = write_key_bindings(quoted, keys);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(),
              writing(keys) + ": the value of \"y\" holds a double quote, which the game's files cannot hold");
    const ConvarPair pairs[] = {{"cl_crosshairsize", "5"}, {"name", "two\nlines"}};
    // A line break in a convar value is refused the same way, and the first, valid pair is not
    // written either.
    auto c = set_convars(t.path(), pairs);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().display(), writing(t / kConvars) +
                                       ": the value of \"name\" holds a line break, which the game's files cannot hold");
    EXPECT_EQ(t.read(kKeys), keys_before);
    EXPECT_EQ(t.read(kConvars), convars_before);
    // The bindings already in the fixture pass the same checks.
    EXPECT_TRUE(key_bindings_text(*read_key_bindings(keys), keys));
}

// The game ends some bound commands and convars with a carriage return. What was read goes
// back byte for byte, with or without other changes; only a new or changed text is checked.
TEST(GameFiles, KeepTheGamesOwnLineBreaks) {
    TempDir t;
    const std::string keys_before = test::fixture("cs2_user_keys_cr.vcfg");
    auto keys = t.write(kKeys, keys_before);
    auto read = read_key_bindings(keys);
    ASSERT_TRUE(read) << read.error().display();
    // The carriage return is part of the value as read.
    EXPECT_EQ(read->at("x"), "slam_play\r");
    EXPECT_EQ(read->at("\\"), "teammenu");
    ASSERT_TRUE(write_key_bindings(*read, keys));
    // Writing back an unchanged map reproduces the file exactly.
    EXPECT_EQ(t.read(kKeys), keys_before);
    KeyBindings changed = *read;
    changed["1"] = "slot2";
    auto saved = write_key_bindings(changed, keys);
    ASSERT_TRUE(saved) << saved.error().display();
    // After one edit, the only byte change is slot1 to slot2, so the other carriage returns
    // survive.
    EXPECT_EQ(t.read(kKeys), test::replace_all(keys_before, "\"slot1\"", "\"slot2\""));

    const std::string convars_before = "\"config\"\n{\n\t\"convars\"\n\t{\n\t\t\"cl_showfps\"\t\t\"0\r\"\n"
                                       "\t\t\"sensitivity\"\t\t\"2\"\n\t}\n}\n";
    t.write(kConvars, convars_before);
    const ConvarPair sensitivity[] = {{"sensitivity", "1.5"}};
    auto set = set_convars(t.path(), sensitivity);
    ASSERT_TRUE(set) << set.error().display();
    const std::string convars_after = test::replace_all(convars_before, "\"2\"", "\"1.5\"");
    // cl_showfps keeps its "0\r" while sensitivity changes.
    EXPECT_EQ(t.read(kConvars), convars_after);

    // What the user gives is checked as before, next to the kept texts.
    const struct {
        std::string_view key, command, error;
    } typed[] = {
        {"F1", "say a\rb", "the value of \"F1\" holds a line break"},
        {"F1", "say \"gg\"", "the value of \"F1\" holds a double quote"},
        {"1\r", "slot1", "the key \"1\\r\" holds a line break"},
    };
    for (const auto& c : typed) {
        KeyBindings b = changed;
        b[std::string(c.key)] = std::string(c.command);
        auto r = write_key_bindings(b, keys);
        ASSERT_FALSE(r) << c.command;
        EXPECT_EQ(r.error().display(),
                  writing(keys) + ": " + std::string(c.error) + ", which the game's files cannot hold");
    }
    const ConvarPair changed_cr[] = {{"cl_showfps", "1\r"}};
    // The value given differs from the file's "0\r", so it counts as a new text and its carriage
    // return is refused.
    auto c = set_convars(t.path(), changed_cr);
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().display(), writing(t / kConvars) +
                                       ": the value of \"cl_showfps\" holds a line break, which the game's files cannot hold");
    // All the refusals above leave both files as the last successful writes left them.
    EXPECT_EQ(t.read(kKeys), test::replace_all(keys_before, "\"slot1\"", "\"slot2\""));
    EXPECT_EQ(t.read(kConvars), convars_after);

    // The editor shows and stores commands trimmed: one that is the file's own but for blanks
    // at its ends goes back as the file holds it, an edit of it is written as given (without
    // the game's carriage return), and a command may end in a backslash, its line ending there.
    const struct {
        std::string_view key, command, read_back;
    } rows[] = {
        {"x", "slam_play", "slam_play\r"},
        {"x", "slam_play\r\n", "slam_play\r"},
        {"x", "slam_play; say x", "slam_play; say x"},
        {"F7", "echo C:\\dir\\", "echo C:\\dir\\"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.command);
        // Each row starts from the original file, so one row's write can't change what the next
        // one sees.
        t.write(kKeys, keys_before);
        KeyBindings b = *read;
        b[std::string(c.key)] = std::string(c.command);
        auto r = write_key_bindings(b, keys);
        ASSERT_TRUE(r) << r.error().display();
        auto back = read_key_bindings(keys);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(back->at(std::string(c.key)), c.read_back);
        // Another binding with the game's carriage return survives every one of these writes.
        EXPECT_EQ(back->at(","), "buyammo1\r");
    }
}

// A file holding a text with a quote in it (the game writes some so) would be misread as other
// keys and values, and a save would write those: reading and saving refuse it, naming the
// line, and leave it as it is.
TEST(GameFiles, RefuseFilesWithTextsRunIntoAnotherCharacter) {
    TempDir t;
    // The value holds backslash-quote; since the game ends a text at any quote, that line would
    // read as more keys and values.
    const std::string keys_text = "\"config\"\n{\n\t\"bindings\"\n\t{\n\t\t\"h\"  \"say \\\"gl hf; gg\\\"\"\n\t}\n}\n";
    const std::string convars_text = "\"config\"\n{\n\t\"convars\"\n\t{\n\t\t\"cl_a\"\t\t\"1\"\n"
                                     "\t\t\"name\"\t\t\"But Maximuh!!\\\";kill\"\n\t}\n}\n";
    auto keys = t.write(kKeys, keys_text);
    t.write(kConvars, convars_text);
    // The line, the file it is in, and what to do about it.
    auto refusal = [](const fs::path& file, int line, std::string_view text, std::string_view rest) {
        return fmt::format("{}, line {}: the text \"{}\" ends at a double quote followed straight by {}; the game ends "
                           "a text at every double quote, so it reads that line as other keys and values. Take the "
                           "double quotes out of line {} (or delete the line) in a text editor, then load the file again",
                           path_display(file), line, text, rest, line);
    };
    const std::string keys_error = "could not parse key bindings file: " + refusal(keys, 5, "say \\", "gl");
    const std::string convars_error =
        "could not parse convars file: " + refusal(t / kConvars, 6, "But Maximuh!!\\", ";kill");

    auto read_keys = read_key_bindings(keys);
    ASSERT_FALSE(read_keys);
    EXPECT_EQ(read_keys.error().display(), keys_error);
    // Saving refuses with the very same message as reading, before anything is written.
    auto saved_keys = write_key_bindings({{"h", "+jump"}}, keys);
    ASSERT_FALSE(saved_keys);
    EXPECT_EQ(saved_keys.error().display(), keys_error);
    auto read = read_convars(t.path());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), convars_error);
    const ConvarPair pairs[] = {{"cl_a", "2"}};
    auto saved = set_convars(t.path(), pairs);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().display(), convars_error);
    // Neither file was touched by the refused saves.
    EXPECT_EQ(t.read(kKeys), keys_text);
    EXPECT_EQ(t.read(kConvars), convars_text);
}

// Each case gives autoexec.cfg before the call and after it; an empty "after" means the file must
// stay as it was and the call must report that nothing was added.
TEST(ProgramCfg, AutoexecHook) {
    const struct {
        std::string_view before, after;
    } cases[] = {
        {"bind x y", "bind x y\nexec quellmark\n"},
        {"bind x y\n", "bind x y\nexec quellmark\n"},
        {"  EXEC Quellmark;;  \n", ""},
        {"a\r\nexec quellmark\r\nb\r\n", ""},
        {"exec quellmark", ""},
        {"\u3000exec quellmark\u3000", ""},
        {"exec quellmark ;\n", "exec quellmark ;\nexec quellmark\n"},
        {"// exec quellmark\n", "// exec quellmark\nexec quellmark\n"},
        {"exec quellmark.cfg\n", "exec quellmark.cfg\nexec quellmark\n"},
        {"exec  quellmark\n", "exec  quellmark\nexec quellmark\n"},
        {"a\r\nb\r\n", "a\r\nb\r\nexec quellmark\n"},
        {"", "exec quellmark\n"},
        // Not UTF-8 (a Latin-1 comment): the bytes stay as they are.
        {"// \xE9t\xE9\nbind k \"say \xE9t\xE9\"", "// \xE9t\xE9\nbind k \"say \xE9t\xE9\"\nexec quellmark\n"},
        {"\xFF\xFE" "exec quellmark\n", "\xFF\xFE" "exec quellmark\nexec quellmark\n"},
        {"\xE9\nexec quellmark\n", ""},
    };
    for (const auto& c : cases) {
        TempDir t;
        t.write("autoexec.cfg", c.before);
        auto added = write_program_cfg(t.path(), "// cfg\n");
        ASSERT_TRUE(added) << c.before;
        // The returned bool says whether a hook line was added.
        EXPECT_EQ(*added, !c.after.empty()) << c.before;
        EXPECT_EQ(t.read("autoexec.cfg"), c.after.empty() ? c.before : c.after) << c.before;
        // quellmark.cfg is written with the given text in every case, whatever happens to
        // autoexec.cfg.
        EXPECT_EQ(t.read("quellmark.cfg"), "// cfg\n");
    }

    TempDir t;
    EXPECT_TRUE(*write_program_cfg(t.path(), "x"));
    // With no autoexec.cfg at all, one is created holding just the hook line.
    EXPECT_EQ(t.read("autoexec.cfg"), "exec quellmark\n");
}

// quellmark.cfg is written first; an autoexec.cfg that cannot be read is left as it is, and
// the error says both.
TEST(ProgramCfg, UnreadableAutoexecIsLeftAlone) {
    TempDir t;
    // A folder named autoexec.cfg can't be read as a file, which forces the reading step to fail
    // after the cfg was written.
    test::mkdirs(t / "autoexec.cfg" / "inside");
    bool cfg_written = false;
    auto r = write_program_cfg(t.path(), "new", &cfg_written);
    ASSERT_FALSE(r);
    // The out flag reports that quellmark.cfg was written even though the call failed as a whole.
    EXPECT_TRUE(cfg_written);
    ASSERT_GE(r.error().chain().size(), 3u) << r.error().display();
    EXPECT_EQ(r.error().chain()[0],
              fmt::format("Wrote {}, but could not add it to autoexec.cfg", path_display(t / "quellmark.cfg")));
    EXPECT_EQ(r.error().chain()[1], reading(t / "autoexec.cfg"));
    EXPECT_EQ(t.read("quellmark.cfg"), "new");
    EXPECT_TRUE(path_exists(t / "autoexec.cfg" / "inside"));

    auto no_folder = write_program_cfg(t / "missing", "x", &cfg_written);
    ASSERT_FALSE(no_folder);
    // With no folder, quellmark.cfg's write fails first and the flag stays false.
    EXPECT_FALSE(cfg_written);
    EXPECT_EQ(no_folder.error().outer(), writing(t / "missing" / "quellmark.cfg"));
}

TEST(ProgramCfg, Install) {
    TempDir t;
    // With no Steam folder there is nothing to look in; a Steam folder with only userdata still
    // has no CS2 install.
    EXPECT_EQ(install_program_cfg(std::nullopt, "x").error().display(), "Steam not found");
    const fs::path steam = t / "Steam";
    test::mkdirs(steam / "userdata");
    EXPECT_EQ(install_program_cfg(steam, "x").error().display(), "CS2 install folder not found");

    const fs::path cfg = test::install_game_cfg(steam, t / "Games");
    const fs::path written = join_path(*find_game_cfg_dir(steam), "quellmark.cfg");

    auto first = install_program_cfg(steam, "// one\n");
    ASSERT_TRUE(first) << first.error().display();
    // The first install adds the hook and says so; the second only rewrites the file, and the hook
    // is not added again.
    EXPECT_EQ(*first, fmt::format("Wrote {} and added it to autoexec.cfg", path_display(written)));
    auto second = install_program_cfg(steam, "// two\n");
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, fmt::format("Wrote {}", path_display(written)));
    EXPECT_EQ(*read_file(written), "// two\n");
    EXPECT_EQ(*read_file(cfg / "autoexec.cfg"), "exec quellmark\n");
}

TEST(ProgramCfg, CrosshairCfg) {
    TempDir t;
    ASSERT_TRUE(write_crosshair_cfg(t.path(), "cl_crosshairsize 2\ncl_crosshairgap -1"));
    EXPECT_EQ(t.read("qm_crosshair.cfg"),
              "// Generated by Quellmark\ncl_crosshairsize 2\ncl_crosshairgap -1\necho \"[Quellmark] crosshair applied\"\n");
    // Writing the crosshair cfg doesn't create or hook autoexec.cfg.
    EXPECT_FALSE(path_exists(t / "autoexec.cfg"));
    auto r = write_crosshair_cfg(t / "missing", "x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().outer(), writing(t / "missing" / "qm_crosshair.cfg"));
}

TEST(ProgramCfg, WritesLeaveNoTemporaryFiles) {
    TempDir t;
    ASSERT_TRUE(write_program_cfg(t.path(), "x"));
    ASSERT_TRUE(write_crosshair_cfg(t.path(), "y"));
    ASSERT_TRUE(write_key_bindings({{"a", "b"}}, t / kKeys));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(t.path())) names.push_back(path_display(e.path().filename()));
    std::sort(names.begin(), names.end());
    // Exactly these four names: no temporary file of the three writes stays behind.
    EXPECT_EQ(names, (std::vector<std::string>{"autoexec.cfg", kKeys, "qm_crosshair.cfg", "quellmark.cfg"}));
}

TEST(Cs2Guard, AsksForTheGameAndRefusesWhileItRunsOrWhenItCannotTell) {
    std::vector<std::string> asked;
    // Each probe records the executable it is asked about and answers with the fixed running flag.
    auto probe = [&](bool running) -> ProcessProbe {
        return [&asked, running](std::string_view exe) {
            asked.emplace_back(exe);
            return running;
        };
    };
    const std::string running = "CS2 is running - it rewrites its config files on exit. Close the game first.";
    const std::string cannot_tell = "can't tell whether CS2 is running; nothing was changed";
    EXPECT_TRUE(check_cs2_closed(probe(false)));
    EXPECT_EQ(check_cs2_closed(probe(true)).error().display(), running);
    // With no probe, the guard refuses rather than assuming the game is closed.
    EXPECT_EQ(check_cs2_closed(nullptr).error().display(), cannot_tell);
    // Only two names were asked, so the null probe was never called.
    EXPECT_EQ(asked, (std::vector<std::string>{"cs2.exe", "cs2.exe"}));

    // A write whose seams have no game check refuses, like one that finds the game.
    AccountWriteSeams seams;
    // A default AccountWriteSeams has no game check and refuses with the cannot-tell message.
    EXPECT_EQ(seams.game_closed().error().display(), cannot_tell);
    seams.check_game_closed = [&] { return check_cs2_closed(probe(false)); };
    EXPECT_TRUE(seams.game_closed());
}

}  // namespace
}  // namespace qm
