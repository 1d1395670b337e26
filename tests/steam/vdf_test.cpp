#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <type_traits>
#include <vector>

#include "steam/vdf.hpp"

namespace qm {
namespace {

VdfEntry str_entry(std::string k, std::string v) { return VdfEntry{std::move(k), VdfValue(std::move(v))}; }
VdfEntry obj_entry(std::string k, VdfObject o) { return VdfEntry{std::move(k), VdfValue(std::move(o))}; }

TEST(VdfParse, WellFormedTexts) {
    const VdfObject ab{{str_entry("a", "b")}};
    const VdfObject nested{{obj_entry("a", VdfObject{{str_entry("b", "c")}})}};
    struct Case {
        std::string_view text;
        VdfObject want;
    };
    const Case cases[] = {
        {"", {}},
        {"  \n\t// only a comment", {}},
        {"\"a\" \"b\"", ab},
        {"a b", ab},
        {"\"a\" \"b\" // note", ab},
        {"\"a\" { \"b\" \"c\" }", nested},
        {"\"a\"{\"b\"\"c\"}", nested},
        {"a{b c}", nested},
        {"a\u3000b\u2029", ab},                            // Unicode white space separates words
        {"a b//note", {{str_entry("a", "b//note")}}},
        {"\"x\" \"/\"", {{str_entry("x", "/")}}},
        {"x /y", {{str_entry("x", "/y")}}},
        {"x /", {{str_entry("x", "/")}}},                 // a slash last in the text is a word
        {"x a\"b\" c", {{str_entry("x", "a"), str_entry("b", "c")}}},  // a quote ends a bare word
        {"\"p\" \"C:\\\\Games\\\\Steam\"", {{str_entry("p", "C:\\Games\\Steam")}}},
        {"\"e\" \"\\q\\n\\t\\\"\"", {{str_entry("e", "\\q\n\t\"")}}},
        {"\"k\" \"open", {{str_entry("k", "open")}}},      // unterminated value ends the text
        {"\"k\" \"end\\", {{str_entry("k", "end\\")}}},
        {"\"k\" \"two\nlines\"", {{str_entry("k", "two\nlines")}}},
        {"\"a\" \"1\" \"a\" \"2\"", {{str_entry("a", "1"), str_entry("a", "2")}}},
        {"\xEF\xBB\xBF" "a b", {{str_entry("\xEF\xBB\xBF" "a", "b")}}},  // a BOM is no white space
    };
    for (const Case& c : cases) {
        auto got = parse_vdf(c.text);
        ASSERT_TRUE(got) << c.text;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(VdfParse, Failures) {
    const std::string_view bad[] = {
        "\"a\" {",            // missing closing brace
        "\"a\" }",            // closing brace as a value
        "}",                  // closing brace at the top level
        "{ \"a\" \"b\" }",    // opening brace where a key belongs
        "a { { } }",
        "lonely",             // key without value
        "a { b }",
        "\xEF\xBB\xBF\"config\" { }",  // the mark is a key, "config" its value, then a stray brace
    };
    for (auto text : bad) EXPECT_FALSE(parse_vdf(text)) << text;
}

TEST(VdfParse, NestingLimit) {
    auto nested = [](size_t depth) {
        std::string s;
        for (size_t i = 0; i < depth; ++i) s += "k{";
        s += "x y";
        s.append(depth, '}');
        return s;
    };
    auto ok = parse_vdf(nested(kVdfMaxDepth));
    ASSERT_TRUE(ok);
    const VdfObject* o = &*ok;
    size_t depth = 0;
    while (const VdfObject* inner = get_object(*o, "k")) {
        o = inner;
        ++depth;
    }
    EXPECT_EQ(depth, kVdfMaxDepth);
    EXPECT_EQ(*get_str(*o, "x"), "y");
    EXPECT_FALSE(parse_vdf(nested(kVdfMaxDepth + 1)));
    // Far deeper than any stack would take: a clean failure, not a crash.
    std::string hostile;
    for (int i = 0; i < 200000; ++i) hostile += "\"k\"{";
    EXPECT_FALSE(parse_vdf(hostile));
}

// A parse's texts point into the bytes it read; whatever is copied, moved or appended must
// still read right once the parsed tree (and the caller's text) are gone.
TEST(VdfParse, TextsOutliveTheParseTheyCameFrom) {
    std::string text = "a { k \"v\\\"x\" plain p }\nlist { one 1 two 2 }";
    auto tree = parse_vdf(std::string_view(text));
    ASSERT_TRUE(tree);
    text.assign(text.size(), '#');  // the caller's bytes change: the tree kept its own
    VdfObject copied = *get_object(*tree, "a");
    VdfEntry moved = std::move(tree->entries[0].value.object()->entries[1]);
    VdfObject taken = std::move(*tree->entries[1].value.object());
    set_str(taken, "three", "3");  // the list grows beyond the size the parse gave it
    tree.reset();
    EXPECT_EQ(*get_str(copied, "k"), "v\"x");
    EXPECT_EQ(*get_str(copied, "plain"), "p");
    EXPECT_EQ(moved, str_entry("plain", "p"));
    EXPECT_EQ(taken, (VdfObject{{str_entry("one", "1"), str_entry("two", "2"), str_entry("three", "3")}}));
    EXPECT_EQ(vdf_to_string(copied), "\"k\"\t\t\"v\\\"x\"\n\"plain\"\t\t\"p\"\n");

    // A whole list taken out of a tree without nested objects, in every way the list allows:
    // no object of the parse is left to keep its bytes.
    auto flat = [] { return *parse_vdf(std::string("a \"v\\\"x\" b bare")); };
    const VdfObject want{{str_entry("a", "v\"x"), str_entry("b", "bare")}};
    VdfEntries list;
    VdfEntries swapped;
    VdfEntries handed_over;
    {
        VdfObject t1 = flat(), t2 = flat(), t3 = flat(), t4 = flat();
        list = std::move(t1.entries);
        swapped.swap(t2.entries);
        VdfEntries constructed(std::move(t3.entries));
        handed_over = VdfEntries(std::move(t4.entries), VdfAllocator<VdfEntry>{});
        list.insert(list.end(), std::make_move_iterator(constructed.begin()), std::make_move_iterator(constructed.end()));
    }
    EXPECT_EQ(VdfObject{swapped}, want);
    EXPECT_EQ(VdfObject{handed_over}, want);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], str_entry("b", "bare"));
    EXPECT_EQ(list[2], str_entry("a", "v\"x"));
    // A list that would not keep the bytes cannot take a parse's entries over.
    static_assert(!std::is_constructible_v<std::vector<VdfEntry>, VdfEntries&&>);
    static_assert(!std::is_assignable_v<std::vector<VdfEntry>&, VdfEntries&&>);
}

TEST(VdfWrite, GameLayout) {
    VdfObject root{{obj_entry("config", VdfObject{{obj_entry("convars", VdfObject{{str_entry("a", "1")}})}})}};
    EXPECT_EQ(vdf_to_string(root),
              "\"config\"\n{\n\t\"convars\"\n\t{\n\t\t\"a\"\t\t\"1\"\n\t}\n}\n");
    EXPECT_EQ(vdf_to_string(VdfObject{}), "");
    EXPECT_EQ(vdf_to_string(VdfObject{{obj_entry("e", {})}}), "\"e\"\n{\n}\n");
}

TEST(VdfWrite, EscapesRoundTrip) {
    const std::string tricky[] = {"a\"b\\c", "line\nfeed\ttab", "C:\\Program Files (x86)\\Steam\\", "\\n", "ünï"};
    for (const std::string& v : tricky) {
        VdfObject o{{str_entry("k\"\\", v)}};
        std::string text = vdf_to_string(o);
        auto back = parse_vdf(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, o) << text;
    }
    EXPECT_EQ(vdf_to_string(VdfObject{{str_entry("k", "a\"b\\c")}}), "\"k\"\t\t\"a\\\"b\\\\c\"\n");
    // "\n" read from the text comes back as a real line feed inside the quotes.
    EXPECT_EQ(vdf_to_string(*parse_vdf("k \"x\\ny\"")), "\"k\"\t\t\"x\ny\"\n");
}

// The game's files know no escapes: its key file writes the backslash key bare, and a text it
// cannot spell is refused. Steam's files keep their escapes, byte for byte.
TEST(VdfForms, GameFilesTakeNoEscapesSteamFilesKeepTheirs) {
    const VdfObject keys{{obj_entry("config", VdfObject{{obj_entry("bindings", VdfObject{{
                                                             str_entry("\\", "teammenu"),
                                                             str_entry("F3", "exec C:\\\\cfgs\\q\\n"),
                                                         }})}})}};
    const std::string keys_text =
        "\"config\"\n{\n\t\"bindings\"\n\t{\n\t\t\"\\\"\t\t\"teammenu\"\n\t\t\"F3\"\t\t\"exec C:\\\\cfgs\\q\\n\"\n\t}\n}\n";
    struct Case {
        VdfForm form;
        std::string text;  // reads as `tree` and is what `tree` writes; empty for a refusal
        VdfObject tree;
        std::string_view error;
    };
    const Case cases[] = {
        {VdfForm::Game, keys_text, keys, ""},
        {VdfForm::Game, "\"\\\"\t\t\"toggleconsole\"\n", {{str_entry("\\", "toggleconsole")}}, ""},
        {VdfForm::Game, "", {{str_entry("y", "say \"hi\"")}},
         "the value of \"y\" holds a double quote, which the game's files cannot hold"},
        {VdfForm::Game, "", {{obj_entry("config", VdfObject{{str_entry("x", "a\nb")}})}},
         "the value of \"x\" holds a line break, which the game's files cannot hold"},
        // The message stays on one line.
        {VdfForm::Game, "", {{str_entry("k\r", "v")}}, "the key \"k\\r\" holds a line break, which the game's files cannot hold"},
        {VdfForm::Game, "", {{obj_entry("a\"b", {})}}, "the key \"a\"b\" holds a double quote, which the game's files cannot hold"},
        {VdfForm::Game, "", {{str_entry("k", std::string("a\0b", 3))}},
         "the value of \"k\" holds a NUL character, which the game's files cannot hold"},
        // A value may end in a backslash, its line ending right after it; a key (but "\") may
        // not, its value following on its line, which the reader refuses as an escaped quote.
        {VdfForm::Game, "\"F1\"\t\t\"exec C:\\cfgs\\\"\n\"x\"\t\t\"\\\"\n",
         {{str_entry("F1", "exec C:\\cfgs\\"), str_entry("x", "\\")}}, ""},
        {VdfForm::Game, "", {{str_entry("\\\\", "teammenu")}},
         "the key \"\\\\\" holds a backslash at its end, which the game's files cannot hold"},
        {VdfForm::Steam, "\"UserLocalConfigStore\"\n{\n\t\"launch\"\t\t\"-novid +exec \\\"a b.cfg\\\"\"\n"
                         "\t\"path\"\t\t\"C:\\\\Games\\\\\"\n}\n",
         {{obj_entry("UserLocalConfigStore",
                     VdfObject{{str_entry("launch", "-novid +exec \"a b.cfg\""), str_entry("path", "C:\\Games\\")}})}},
         ""},
    };
    for (const Case& c : cases) {
        if (c.form == VdfForm::Steam) {
            EXPECT_EQ(parse_vdf(c.text), c.tree) << c.text;
            EXPECT_EQ(vdf_to_string(c.tree), c.text);
            continue;
        }
        auto written = vdf_to_game_string(c.tree);
        if (!c.error.empty()) {
            ASSERT_FALSE(written) << *written;
            EXPECT_EQ(written.error().display(), c.error);
            continue;
        }
        EXPECT_EQ(parse_vdf(c.text, VdfForm::Game), c.tree) << c.text;
        ASSERT_TRUE(written) << written.error().display();
        EXPECT_EQ(*written, c.text);
    }
    // Read as Steam's form, the game's bare backslash key swallows its closing quote.
    EXPECT_FALSE(parse_vdf(keys_text));
}

// The game's form has no escapes: a quote inside a text ends it there. A closing quote run
// straight into anything but white space, a brace or the end is such a text (`say "gg"`), which
// read on would turn into other keys and values: it is refused, naming the line. Steam's form
// reads the same bytes through its escapes.
TEST(VdfForms, GameFormRefusesAQuotedTextRunIntoAnotherCharacter) {
    // Each refusal says what the line means and what to do about it.
    auto advice = [](int line) {
        return fmt::format("; the game ends a text at every double quote, so it reads that line as other keys and "
                           "values. Take the double quotes out of line {} (or delete the line) in a text editor, then "
                           "load the file again",
                           line);
    };
    const std::string escaped = ", as a double quote written \\\" leaves it";
    const std::string more = " with more after it on the line" + escaped;
    struct Case {
        std::string text;
        std::string refusal;  // empty: reads
    };
    const Case cases[] = {
        {"\"h\"  \"say \\\"gl hf; gg\\\"\"",
         "line 1: the text \"say \\\" ends at a double quote followed straight by gl" + advice(1)},
        {"\"config\"\n{\n\t\"convars\"\n\t{\n\t\t\"name\"\t\t\"But Maximuh!!\\\";kill\"\n\t}\n}\n",
         "line 5: the text \"But Maximuh!!\\\" ends at a double quote followed straight by ;kill" + advice(5)},
        {"\"a\"\"b\"", "line 1: the text \"a\" ends at a double quote followed straight by \"b" + advice(1)},
        {"\"a\" \"b\"// note", "line 1: the text \"b\" ends at a double quote followed straight by //" + advice(1)},
        {"a\"k\"x y", "line 1: the text \"k\" ends at a double quote followed straight by x" + advice(1)},
        {"\"k\" \"two\nlines\"\u00e9t\u00e9",
         "line 2: the text \"two\\nlines\" ends at a double quote followed straight by \u00e9t\u00e9" + advice(2)},
        {"\"k\" \"" + std::string(50, 'x') + "\"" + std::string(30, 'y'),
         "line 1: the text \"" + std::string(40, 'x') + "...\" ends at a double quote followed straight by " +
             std::string(20, 'y') + "..." + advice(1)},
        {"\"a\"\u3000\"b\"\t\"c\"{\"d\" \"e\"}\"f\"\r\n\"g\"", ""},  // white space, braces, the end
        // A quote written with an escape, then white space: the text before it ends in a
        // backslash, and the rest of its line reads as further keys and values.
        {"\"h\" \"say \\\" gl hf \\\"\"", "line 1: the value \"say \\\" ends in a backslash" + more + advice(1)},
        {"\"config\"\n{\n\t\"k\"\t\t\"say \\\" rush B \\\" now\"\n}\n",
         "line 3: the value \"say \\\" ends in a backslash" + more + advice(3)},
        {"\"F7\" \"a\\\" \"F8\" \"b\"", "line 1: the value \"a\\\" ends in a backslash" + more + advice(1)},
        {"\"F7\"  \"echo C:\\dir\\\" // note\n", "line 1: the value \"echo C:\\dir\\\" ends in a backslash" + more + advice(1)},
        {"\"\\\\\" \"teammenu\"", "line 1: the key \"\\\\\" ends in a backslash" + escaped + advice(1)},
        {"\"k\" \"v\"\n\"F3\\\"\n{}", "line 2: the key \"F3\\\" ends in a backslash" + escaped + advice(2)},
        // A value ending in a backslash with its line ending after it is what the game reads.
        {"\"config\"\n{\n\t\"bindings\"\n\t{\n\t\t\"F7\"  \"echo C:\\dir\\\"\n\t\t\"F8\"\t\t\"+jump\"\n\t}\n}\n", ""},
        {"\"F7\"  \"echo C:\\dir\\\" \t\r\n\"F8\" \"x\"", ""},
        {"\"k\" \"v\\\"", ""},
        {"\"k\" \"v\\\\\"", ""},
        {"k v\\", ""},
        {"\"\\\"  \"teammenu\"\n\\ \"toggleconsole\"", ""},  // the game's bare backslash key, quoted or not
        {"\"F3\" \"exec C:\\cfgs\\practice\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string refusal;
        auto tree = parse_vdf(c.text, VdfForm::Game, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_EQ(tree.has_value(), c.refusal.empty());
    }
    EXPECT_EQ(parse_vdf(cases[0].text), (VdfObject{{str_entry("h", "say \"gl hf; gg\"")}}));
    EXPECT_EQ(parse_vdf("\"h\" \"say \\\" gl hf \\\"\""), (VdfObject{{str_entry("h", "say \" gl hf \"")}}));
    EXPECT_EQ(parse_vdf("\"F7\"  \"echo C:\\dir\\\"\n\"F8\" \"x\"", VdfForm::Game),
              (VdfObject{{str_entry("F7", "echo C:\\dir\\"), str_entry("F8", "x")}}));
    // A text that is merely malformed has no reason to give.
    std::string refusal;
    EXPECT_FALSE(parse_vdf("\"config\" {", VdfForm::Game, &refusal));
    EXPECT_EQ(refusal, "");
}

// Every bind as the earlier writer spelled it (Steam's escapes) read in the game's form: one that
// held a double quote is refused, wherever its quotes and white space fall; any other reads back
// as it was. None turns silently into other bindings.
TEST(VdfForms, GameFormNeverMisreadsAnEscapedQuote) {
    const std::string_view pieces[] = {"say", " ", "\"", "gl", ";", "\t"};
    std::vector<std::string> commands{""};
    for (size_t begin = 0, length = 0; length < 6; ++length) {
        const size_t end = commands.size();
        for (size_t i = begin; i < end; ++i)
            for (std::string_view p : pieces) commands.push_back(commands[i] + std::string(p));
        begin = end;
    }
    size_t refused = 0;
    for (const std::string& command : commands) {
        const VdfObject bind{{obj_entry("bindings", VdfObject{{str_entry("h", command), str_entry("j", "+jump")}})}};
        const std::string text = vdf_to_string(bind);
        std::string refusal;
        auto read = parse_vdf(text, VdfForm::Game, &refusal);
        if (command.find('"') == std::string::npos) {
            EXPECT_EQ(read, bind) << text;
        } else if (read) {
            ADD_FAILURE() << text << "read as " << vdf_to_string(*read);
        } else {
            EXPECT_NE(refusal, "") << text;
            ++refused;
        }
    }
    EXPECT_GT(refused, commands.size() / 2);
}

TEST(VdfLookup, FirstMatchIgnoringAsciiCase) {
    VdfObject o{{str_entry("A", "1"), str_entry("a", "2"), obj_entry("Obj", {}), str_entry("obj", "text")}};
    EXPECT_EQ(*get_str(o, "a"), "1");
    EXPECT_TRUE(get_object(o, "OBJ"));
    EXPECT_EQ(get_str(o, "obj"), nullptr);        // the first match holds an object
    EXPECT_EQ(get(o, "\xC3\x84"), nullptr);       // only ASCII letters fold
    EXPECT_EQ(get(o, "AA"), nullptr);

    set_str(o, "a", "3");
    EXPECT_EQ(o.entries[0], str_entry("A", "3"));
    EXPECT_EQ(o.entries[1], str_entry("a", "2"));
    set_str(o, "OBJ", "now text");
    EXPECT_EQ(o.entries[2], str_entry("Obj", "now text"));
    set_str(o, "new", "n");
    EXPECT_EQ(o.entries.back(), str_entry("new", "n"));

    VdfObject& made = get_or_create_object(o, "a");  // text replaced by an empty object
    EXPECT_TRUE(made.entries.empty());
    EXPECT_EQ(o.entries[0].key, "A");
    EXPECT_TRUE(o.entries[0].value.is_object());
    get_or_create_object(o, "Fresh").entries.push_back(str_entry("x", "y"));
    EXPECT_EQ(o.entries.back(), obj_entry("Fresh", VdfObject{{str_entry("x", "y")}}));
    EXPECT_EQ(o.entries.size(), 6u);
}

}  // namespace
}  // namespace qm
