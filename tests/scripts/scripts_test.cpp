/*
 * Tests the script model: the eight built-in templates, lookup in the weapon catalogue, and
 * reading and writing scripts as JSON. Writing sorts object keys and writes a missing key as null.
 * Reading takes a script either as an object or as an array of name, kind and key. Each failure is
 * reported with a fixed message, checked word for word.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scripts/scripts.hpp"

namespace qm {
namespace {

TEST(ScriptTemplates, ListAndIndependence) {
    std::vector<Script> t = build_script_templates();
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t.front().name, "Rifle full buy");
    EXPECT_EQ(std::get<BuyScript>(t.front().kind).items.size(), 10u);
    EXPECT_EQ(t.back(), (Script{"GG", ChatScript{"gg wp", false}, std::nullopt}));
    const char* labels[] = {"Buy", "Buy", "Buy", "Toggle", "Toggle", "Hold", "Alias", "Chat"};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_FALSE(t[i].key.has_value());
        EXPECT_EQ(script_kind_label(t[i].kind), labels[i]);
    }
    // Changing the returned vector leaves later calls untouched, so each call builds its templates
    // afresh.
    t[0].name = "x";
    EXPECT_EQ(build_script_templates()[0].name, "Rifle full buy");

    // All ten items of the first template must be in the catalogue; their prices add up to 11600.
    uint32_t total = 0;
    std::vector<Script> fresh = build_script_templates();
    for (const std::string& item : std::get<BuyScript>(fresh[0].kind).items) {
        const WeaponInfo* w = find_weapon(item);
        ASSERT_NE(w, nullptr) << item;
        total += w->price;
    }
    EXPECT_EQ(total, 11600u);
}

TEST(WeaponCatalogue, Lookup) {
    EXPECT_EQ(weapon_catalogue().size(), 43u);
    ASSERT_NE(find_weapon("M4A1_SILENCER"), nullptr);
    EXPECT_EQ(find_weapon("M4A1_SILENCER")->label, "M4A1-S");
    // Lookup ignores case, so "m4a1" matches too; a leading space, the empty string or an unlisted
    // item gives nullptr.
    EXPECT_EQ(find_weapon("m4a1")->label, "M4A4");
    // The comparison is by address, so lookup returns a pointer into the catalogue itself, here
    // its entry at index 24.
    EXPECT_EQ(find_weapon("AK47"), &weapon_catalogue()[24]);
    EXPECT_EQ(find_weapon(" ak47"), nullptr);
    EXPECT_EQ(find_weapon(""), nullptr);
    EXPECT_EQ(find_weapon("knife"), nullptr);
    EXPECT_EQ(weapon_category_names()[find_weapon("decoy")->category], "Grenades");
    EXPECT_EQ(weapon_side_name(find_weapon("glock")->side), "T only");
    EXPECT_EQ(weapon_side_name(find_weapon("defuser")->side), "CT only");
}

TEST(ScriptJson, WriteSortedWithNullKey) {
    std::vector<Script> s = {{"Vol", ToggleScript{{"a", "b"}}, std::nullopt}, {"Say", ChatScript{"hi", true}, "F1"}};
    EXPECT_EQ(scripts_to_json_text(s),
              R"([{"key":null,"kind":{"states":["a","b"],"type":"toggle"},"name":"Vol"},)"
              R"({"key":"F1","kind":{"message":"hi","team":true,"type":"chat"},"name":"Say"}])");
    // Writing then reading gives the templates back unchanged, both through text and through json
    // values.
    Result<std::vector<Script>> back = scripts_from_json_text(scripts_to_json_text(build_script_templates()));
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(*back, build_script_templates());
    Result<std::vector<Script>> keyed = scripts_from_json(scripts_to_json(s));
    ASSERT_TRUE(keyed.ok());
    EXPECT_EQ(*keyed, s);
}

TEST(ScriptJson, ReadingRules) {
    // Unknown fields are ignored and a repeated name keeps its last value; the second script uses
    // the array form, with its kind as an array of type and fields.
    Result<std::vector<Script>> r = scripts_from_json_text(
        R"([{"comment": 1, "key": null, "name": "first", "name": "last", "kind": {"type": "buy", "items": [], "x": {}}},)"
        R"( ["arr", ["hold", "p", "r"], null]])");
    ASSERT_TRUE(r.ok()) << r.error().display();
    ASSERT_EQ(r->size(), 2u);
    EXPECT_EQ((*r)[0], (Script{"last", BuyScript{}, std::nullopt}));
    EXPECT_EQ((*r)[1], (Script{"arr", HoldScript{"p", "r"}, std::nullopt}));

    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {R"([["n", ["buy", []], null, 4]])", "invalid length 4, expected fewer elements in array"},
        {R"([{"name": "n"}])", "missing field `kind`"},
        {R"([{"kind": {"type": "buy", "items": []}}])", "missing field `name`"},
        {R"([{"name": "n", "kind": {"type": "Buy", "items": []}}])",
         "unknown variant `Buy`, expected one of `buy`, `toggle`, `hold`, `alias`, `chat`"},
        {R"([{"name": "n", "kind": {"type": "buy"}}])", "missing field `items`"},
        {R"([{"name": "n", "kind": {"items": []}}])", "missing field `type`"},
        {R"([{"name": "n", "kind": {"type": 0, "items": []}}])", "invalid type: integer `0`, expected variant identifier"},
        {R"([{"name": "n", "kind": {"type": "chat", "message": "m", "team": 1}}])",
         "invalid type: integer `1`, expected a boolean"},
        {R"([{"name": null, "kind": {"type": "alias", "body": ""}}])", "invalid type: null, expected a string"},
        {R"([{"name": "n", "kind": "buy"}])", "invalid type: string \"buy\", expected internally tagged enum ScriptKind"},
        {R"([{"name": "n", "kind": {"type": "alias", "body": 1.5}}])",
         "invalid type: floating point `1.5`, expected a string"},
        {R"([{"name": "n", "kind": {"type": "buy", "items": []}, "key": 18446744073709551615}])",
         "invalid type: integer `18446744073709551615`, expected a string"},
        {R"([5])", "invalid type: integer `5`, expected struct Script"},
        {R"({"name": "n"})", "invalid type: map, expected a sequence"},
        // The first failure in document order.
        {R"([{"name": 1, "kind": 2}])", "invalid type: integer `1`, expected a string"},
        {R"([{"kind": 2, "name": 1}])", "invalid type: integer `2`, expected internally tagged enum ScriptKind"},
    };
    // Each document must fail with exactly its message, and the document is printed with any
    // mismatch.
    for (const Case& c : cases) {
        Result<std::vector<Script>> e = scripts_from_json_text(c.json);
        ASSERT_FALSE(e.ok()) << c.json;
        EXPECT_EQ(e.error().display(), c.error) << c.json;
    }
    // Truncated JSON fails, and so does input nested 200 arrays deep.
    EXPECT_FALSE(scripts_from_json_text("[{").ok());
    EXPECT_FALSE(scripts_from_json_text(std::string(200, '[') + std::string(200, ']')).ok());
}

}  // namespace
}  // namespace qm
