/*
 * Tests the bindings helpers, mostly as case tables: key lookup and normalization, splitting
 * command lines, sorting commands into categories, the built-in action catalogue, finding which
 * input actions a bind triggers through aliases, formatting bind lines so that outside text stays
 * one line, and reading bindings from JSON entries. Alias expansion is checked for its depth
 * limit, for aliases reached along several paths, and for speed on heavily self-referencing alias
 * maps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "binds/binds.hpp"

namespace qm {
namespace {

TEST(Bindings, GetAndSet) {
    KeyBindings b{{"SPACE", " +jump "}, {"a", "<unbound>"}, {"d", "   "}, {"MOUSE1", "+attack"}};
    // Lookup ignores case and surrounding blanks ("Space" finds SPACE, " mouse1" finds MOUSE1) and
    // returns the command untrimmed. Unbound and blank entries give nullopt.
    EXPECT_EQ(get_bind(b, "Space"), " +jump ");
    EXPECT_EQ(get_bind(b, "A"), std::nullopt);
    EXPECT_EQ(get_bind(b, "d"), std::nullopt);
    EXPECT_EQ(get_bind(b, "x"), std::nullopt);
    EXPECT_EQ(get_bind(b, " mouse1"), "+attack");

    // set_bind trims key and command. " A " lands on the existing a, "esc" is stored as ESCAPE,
    // and the map ends with the four first keys plus ESCAPE.
    set_bind(b, " A ", " +jump ");
    EXPECT_EQ(b.at("a"), "+jump");
    set_bind(b, "MOUSE1", "   ");
    EXPECT_EQ(b.at("MOUSE1"), "<unbound>");  // an empty command never removes the key
    set_bind(b, "esc", "cancelselect");
    EXPECT_EQ(b.at("ESCAPE"), "cancelselect");
    EXPECT_EQ(b.size(), 5u);
}

TEST(SplitCommands, Table) {
    using V = std::vector<std::string>;
    struct Case {
        std::string_view in;
        V want;
    };
    const Case cases[] = {
        {"buy ak47; buy vesthelm", V{"buy ak47", "buy vesthelm"}},
        {"say \"a;b\"; +jump", V{"say \"a;b\"", "+jump"}},
        {";; ;", V{}},
        {"", V{}},
        {"say \"oops; +jump", V{"say \"oops; +jump"}},
        {" slot1 ;\u00A0+jump\u00A0", V{"slot1", "+jump"}},
        {"echo a\\;b", V{"echo a\\", "b"}},  // no escape character
    };
    // Splits at semicolons outside double quotes and trims blanks, including the no-break space,
    // dropping empty pieces. An unclosed quote keeps the rest as one piece.
    for (const Case& c : cases) EXPECT_EQ(split_commands(c.in), c.want) << c.in;
}

TEST(BindCategory, Table) {
    const std::vector<std::string> aliases{"qm_x", "qm_buy_awp"};
    using C = BindCategory;
    struct Case {
        std::string_view in;
        std::optional<BindCategory> want;
    };
    const Case cases[] = {
        {"+forward", C::Movement},
        {"-forward", C::Interface},
        {"BUY ak47", C::Buy},
        {"say_team gg", C::Comms},
        {"say \"gl hf\"", C::Comms},
        {"toggle voice_enable 0 1", C::Comms},
        {"toggle cl_radar_scale 0.3 1", C::Comms},
        {"slot1; +jump", C::Weapons},
        {"", std::nullopt},
        {"  ;  ", std::nullopt},
        {"<unbound>", std::nullopt},
        {"<UNBOUND>", std::nullopt},
        {"+qm_x", C::Script},
        {"-qm_x", C::Script},
        {"qm_buy_awp", C::Script},
        {"+ATTACK2", C::Combat},
        {"sv_rethrow_last_grenade", C::Practice},
        {"messagemode2", C::Comms},
        {"rebuy", C::Buy},
        {"r_cleardecals", C::Interface},
        {"some_unknown_command 1", C::Interface},
    };
    // Case does not matter. "-forward" falls to Interface, not Movement, and in "slot1; +jump" the
    // category comes from slot1.
    for (const Case& c : cases) EXPECT_EQ(bind_category(c.in, aliases), c.want) << c.in;
    // A qm_ command is Script only when its name is in the alias list; with an empty list it is
    // Interface.
    EXPECT_EQ(bind_category("+qm_x", {}), C::Interface);
}

TEST(BindCatalogue, Shape) {
    EXPECT_EQ(kBindActions.front().command, "+forward");
    // Every catalogue command must sort back into its own category without aliases, and none may
    // be a Script.
    EXPECT_EQ(kBindActions[35].command, "toggle voice_enable");
    EXPECT_EQ(kBindActions.back().label, "Rethrow last grenade");
    for (const BindAction& a : kBindActions) {
        EXPECT_NE(a.category, BindCategory::Script);
        EXPECT_EQ(bind_category(a.command, {}), a.category) << a.command;
    }
    EXPECT_EQ(bind_category_name(BindCategory::Practice), "Practice");
}

TEST(BindInputActions, RealLookingBinds) {
    AliasMap aliases{
        {"qm_a", "qm_b; +jump"},
        {"qm_b", "qm_a; +duck"},
        {"+qm_h", "+attack; +jump"},
        {"-qm_h", "-attack; -jump"},
        {"+jumpthrow", "+jump; -attack"},
        {"-jumpthrow", "-jump"},
        {"qm_chat", "say \"+attack +jump\""},
    };
    using S = InputActionSet;
    struct Case {
        std::string_view in;
        S want;
    };
    const Case cases[] = {
        {"+forward; +jump", S{"forward", "jump"}},
        {"+forward; -forward", S{"forward"}},
        {"forward", S{}},
        {"+moveleft", S{}},
        {"+lookatweapon", S{}},
        {"++attack", S{"attack"}},
        {"qm_a", S{"duck", "jump"}},
        {"+qm_h", S{"attack", "jump"}},
        {"+jumpthrow", S{"attack", "jump"}},
        {"+JUMP; +Duck", S{"duck", "jump"}},
        {"qm_chat", S{}},
        {"buy ak47; buy vesthelm", S{}},
        {"slot1; +attack", S{"attack"}},
        {"<unbound>", S{}},
    };
    for (const Case& c : cases) {
        // Only + commands for a set of input actions count, lowercased and without the sign. A
        // repeated + counts too, and - commands, plain words and quoted say text add nothing. The
        // qm_a/qm_b cycle still ends, and combines_input_actions means two or more actions.
        EXPECT_EQ(bind_input_actions(c.in, aliases), c.want) << c.in;
        EXPECT_EQ(combines_input_actions(c.in, aliases), c.want.size() >= 2) << c.in;
    }
}

TEST(BindInputActions, AliasDepthLimit) {
    // a0 -> a1 -> ... -> a9, each adding its own input; only depths 1 to 8 are examined.
    const char* words[] = {"forward", "back", "left", "right", "jump", "duck", "sprint", "use", "reload", "zoom"};
    AliasMap chain;
    for (int i = 0; i < 10; ++i)
        chain[fmt::format("a{}", i)] = fmt::format("+{}; a{}", words[i], i + 1);
    InputActionSet got = bind_input_actions("a0", chain);
    // a0 through a7 add forward to use; a8 would add reload but sits beyond depth 8, so eight
    // actions remain.
    EXPECT_EQ(got.size(), 8u);
    EXPECT_FALSE(got.count("zoom"));
    EXPECT_FALSE(got.count("reload"));  // a8 sits at depth 9

    // The same alias reached late on one path but early on another is still examined.
    AliasMap diamond{{"far1", "far2"}, {"far2", "far3"}, {"far3", "far4"}, {"far4", "far5"}, {"far5", "far6"},
                     {"far6", "far7"}, {"far7", "far8"}, {"far8", "shared"}, {"shared", "+attack"}};
    EXPECT_TRUE(bind_input_actions("far1", diamond).empty());  // "shared" sits at depth 9
    EXPECT_EQ(bind_input_actions("far2", diamond), InputActionSet{"attack"});
    EXPECT_EQ(bind_input_actions("far1; shared", diamond), InputActionSet{"attack"});
    EXPECT_EQ(bind_input_actions("far1; far8", diamond), InputActionSet{"attack"});
    InputActionSet deep;
    // With depth 1, far2 reaches shared one level later than through bind_input_actions, which is
    // past the limit. Direct text examined at depth 9 gives nothing, and at depth 8 it counts.
    collect_bind_input_actions("far2", diamond, deep, 1);
    EXPECT_TRUE(deep.empty());
    collect_bind_input_actions("+jump", diamond, deep, 9);
    EXPECT_TRUE(deep.empty());
    collect_bind_input_actions("+jump", diamond, deep, 8);
    EXPECT_EQ(deep, InputActionSet{"jump"});
}

TEST(BindInputActions, SelfReferencingAliasesStayFast) {
    // Every alias calls every other one twice: depth-first expansion would visit
    // about 40^8 paths; examining each alias once keeps this instant.
    AliasMap web;
    for (int i = 0; i < 40; ++i) {
        std::string body;
        for (int j = 0; j < 40; ++j) body += fmt::format("w{}; w{}; ", j, j);
        web[fmt::format("w{}", i)] = body + (i == 39 ? "+attack2" : "");
    }
    auto start = std::chrono::steady_clock::now();
    // The expansion still reaches w39's attack2 and keeps the direct jump.
    EXPECT_EQ(bind_input_actions("w0; +jump", web), (InputActionSet{"attack2", "jump"}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(FormatBindLine, Lines) {
    // Double quotes inside a command become single quotes, and non-ASCII text passes through
    // unchanged.
    EXPECT_EQ(format_bind_line("a", "say \"gl\" \"hf\""), "bind \"a\" \"say 'gl' 'hf'\"\n");
    EXPECT_EQ(format_bind_line("SPACE", "+jump"), "bind \"SPACE\" \"+jump\"\n");
    EXPECT_EQ(format_bind_line("ö", "say ü ✦"), "bind \"ö\" \"say ü ✦\"\n");
}

TEST(FormatBindLine, OutsideTextCannotAddCommands) {
    // Keys and commands can come from downloaded configs.
    const struct {
        std::string_view key, command;
    } hostile[] = {
        {"a\" \"x\"\nquit\n//", "+jump"},
        {"a", "+jump\nquit"},
        {"a", "+jump\r\nunbindall"},
        {"k\x1B", "say\x7F" "hi\xC2\x85" "x\u2028y\u2029z"},
        {"\"", "\"\"\""},
    };
    for (const auto& h : hostile) {
        std::string line = format_bind_line(h.key, h.command);
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        std::string_view body(line.data(), line.size() - 1);
        EXPECT_EQ(body.find_first_of("\n\r\x1B\x7F"), std::string_view::npos) << line;
        EXPECT_EQ(body.find("\xC2\x85"), std::string_view::npos) << line;
        EXPECT_EQ(body.find("\u2028"), std::string_view::npos) << line;
        // Exactly the four quotes of the line's own form.
        EXPECT_EQ(std::count(body.begin(), body.end(), '"'), 4) << line;
        EXPECT_TRUE(body.starts_with("bind \"")) << line;
    }
    // The quote is dropped from the key and newlines become spaces; in the command the quote
    // becomes a single quote.
    EXPECT_EQ(format_bind_line("a\"b\nc", "x\ny\"z"), "bind \"ab c\" \"x y'z\"\n");
}

TEST(BindingFrom, Json) {
    auto j = nlohmann::json::parse(R"({"A":"+left","space":"+jump","n":null,"b":true,"i":5,"arr":["x"],"o":{}})");
    EXPECT_EQ(binding_from_json_entry("A", j["A"]), (Binding{"a", "+left"}));
    EXPECT_EQ(binding_from_json_entry("space", j["space"]), (Binding{"SPACE", "+jump"}));
    // Only string values give a Binding, with the key normalized as in set_bind ("A" to a, "space"
    // to SPACE). null, bool, number, array and object give nullopt.
    for (const char* k : {"n", "b", "i", "arr", "o"}) EXPECT_EQ(binding_from_json_entry(k, j[k]), std::nullopt) << k;
}

}  // namespace
}  // namespace qm
