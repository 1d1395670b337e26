/*
 * Checks that key names from binding files come out in one spelling: white space is trimmed,
 * Unicode spaces such as U+3000 included, aliases fold to one name ("lalt" to ALT, "kp_end" to
 * KP_1), and names are upper-cased, except that a name that upper-cases to a single character is
 * lowered ("Q" and "É" give "q" and "é"). A text entry becomes a binding with the canonical key,
 * and an object entry becomes none.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "steam/key_names.hpp"

namespace qm {
namespace {

TEST(CanonicalKeyName, Table) {
    struct Case {
        std::string_view in, want;
    };
    const Case cases[] = {
        {"  ;  ", "SEMICOLON"}, {"Esc", "ESCAPE"},       {"Q", "q"},          {" q ", "q"},
        {"mwheelup", "MWHEELUP"}, {"kp_slash", "KP_DIVIDE"}, {"kp_5", "KP_5"},  {"", ""},
        {"ß", "SS"},              // two characters once upper-cased: not lowered again
        {"é", "é"},               {"É", "é"},            {"'", "'"},          {"[", "["},
        {"space", "SPACE"},       {"SpaceBar", "SPACE"}, {"mouse1", "MOUSE1"}, {"f1", "F1"},
        {"lalt", "ALT"},          {"RALT", "RALT"},      {"rctrl", "RCTRL"},  {"lshift", "SHIFT"},
        {"Delete", "DEL"},        {"insert", "INS"},     {"pageup", "PGUP"},  {"PageDown", "PGDN"},
        {"kp_ins", "KP_0"},       {"kp_end", "KP_1"},    {"kp_downarrow", "KP_2"}, {"kp_pgdn", "KP_3"},
        {"kp_leftarrow", "KP_4"}, {"kp_rightarrow", "KP_6"}, {"kp_home", "KP_7"}, {"kp_uparrow", "KP_8"},
        {"kp_pgup", "KP_9"},      {"kp_del", "KP_DEL"},  {"\u3000lctrl\t", "CTRL"}, {"semicolon", "SEMICOLON"},
    };
    // Streaming c.in names the input whose case failed.
    for (const Case& c : cases) EXPECT_EQ(canonical_key_name(c.in), c.want) << c.in;
}

TEST(BindingFrom, Vdf) {
    EXPECT_EQ(binding_from_vdf_entry(VdfEntry{"mouse1", VdfValue(std::string("+attack"))}),
              (Binding{"MOUSE1", "+attack"}));
    // An empty command still makes a binding, with an empty action.
    EXPECT_EQ(binding_from_vdf_entry(VdfEntry{"Kp_End", VdfValue(std::string(""))}), (Binding{"KP_1", ""}));
    EXPECT_EQ(binding_from_vdf_entry(VdfEntry{"joystick", VdfValue(VdfObject{})}), std::nullopt);
}

}  // namespace
}  // namespace qm
