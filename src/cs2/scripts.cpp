/*
 * Holds the fixed data behind the script editor: the display labels and file tags of the five
 * script kinds, eight ready-made scripts, and a catalogue of buyable items with price, category
 * and side. The label and tag arrays are read by the position of a ScriptKind alternative, so
 * their order has to follow the order of ScriptKind's alternatives. The catalogue stores plain
 * enum values for category and side. weapon_side_name and kCategoryNames turn those values back
 * into text, and find_weapon looks items up by id.
 */
#include "cs2/scripts.hpp"

#include <array>

#include "core/text.hpp"

namespace qm {

namespace {

// Read by kind.index(), so Buy sits at 0 and Chat at 4, matching the BuyScript to ChatScript
// alternatives. Adding a kind means extending both arrays in the same order.
constexpr std::array<std::string_view, 5> kLabels = {"Buy", "Toggle", "Hold", "Alias", "Chat"};
constexpr std::array<std::string_view, 5> kTags = {"buy", "toggle", "hold", "alias", "chat"};

// Category values start at 0 and follow the order of kCategoryNames, so an entry's category number
// is its position in that array.
enum : uint8_t { Pistols, Smgs, Heavy, Rifles, Gear, Grenades };
// Both is 0. weapon_side_name gives no label for it, and it gives none for any value outside these
// three either.
enum : uint8_t { Both, TOnly, CtOnly };

// Each entry is id, display name, price, category, side. The id is the text find_weapon matches,
// and entries keep the category order of the enum.
constexpr std::array<WeaponInfo, 43> kCatalogue = {{
    {"glock", "Glock-18", 200, Pistols, TOnly},
    {"hkp2000", "P2000 / USP-S", 200, Pistols, CtOnly},
    {"elite", "Dual Berettas", 300, Pistols, Both},
    {"p250", "P250", 300, Pistols, Both},
    {"tec9", "Tec-9", 500, Pistols, TOnly},
    {"fiveseven", "Five-SeveN", 500, Pistols, CtOnly},
    {"cz75a", "CZ75-Auto", 500, Pistols, Both},
    {"deagle", "Desert Eagle", 700, Pistols, Both},
    {"revolver", "R8 Revolver", 600, Pistols, Both},
    {"mac10", "MAC-10", 1050, Smgs, TOnly},
    {"mp9", "MP9", 1250, Smgs, CtOnly},
    {"mp7", "MP7", 1500, Smgs, Both},
    {"mp5sd", "MP5-SD", 1500, Smgs, Both},
    {"ump45", "UMP-45", 1200, Smgs, Both},
    {"bizon", "PP-Bizon", 1400, Smgs, Both},
    {"p90", "P90", 2350, Smgs, Both},
    {"nova", "Nova", 1050, Heavy, Both},
    {"xm1014", "XM1014", 2000, Heavy, Both},
    {"sawedoff", "Sawed-Off", 1100, Heavy, TOnly},
    {"mag7", "MAG-7", 1300, Heavy, CtOnly},
    {"negev", "Negev", 1700, Heavy, Both},
    {"m249", "M249", 5200, Heavy, Both},
    {"galilar", "Galil AR", 1800, Rifles, TOnly},
    {"famas", "FAMAS", 2050, Rifles, CtOnly},
    {"ak47", "AK-47", 2700, Rifles, TOnly},
    {"m4a1", "M4A4", 2900, Rifles, CtOnly},
    {"m4a1_silencer", "M4A1-S", 2900, Rifles, CtOnly},
    {"ssg08", "SSG 08", 1700, Rifles, Both},
    {"sg556", "SG 553", 3000, Rifles, TOnly},
    {"aug", "AUG", 3300, Rifles, CtOnly},
    {"awp", "AWP", 4750, Rifles, Both},
    {"g3sg1", "G3SG1", 5000, Rifles, TOnly},
    {"scar20", "SCAR-20", 5000, Rifles, CtOnly},
    {"vest", "Kevlar", 650, Gear, Both},
    {"vesthelm", "Kevlar + Helmet", 1000, Gear, Both},
    {"defuser", "Defuse kit", 400, Gear, CtOnly},
    {"taser", "Zeus x27", 200, Gear, Both},
    {"flashbang", "Flashbang", 200, Grenades, Both},
    {"smokegrenade", "Smoke", 300, Grenades, Both},
    {"hegrenade", "HE grenade", 300, Grenades, Both},
    {"molotov", "Molotov", 400, Grenades, TOnly},
    {"incgrenade", "Incendiary", 500, Grenades, CtOnly},
    {"decoy", "Decoy", 50, Grenades, Both},
}};

// Six names, one per category value above. Reordering either list without the other mislabels
// every item.
constexpr std::array<std::string_view, 6> kCategoryNames = {"Pistols", "SMGs", "Heavy", "Rifles", "Gear", "Grenades"};

}  // namespace

// Only as safe as the ScriptKind variant's alternative count: an index of five or more would run
// past these five-element arrays.
std::string_view script_kind_label(const ScriptKind& kind) { return kLabels[kind.index()]; }
std::string_view script_kind_tag(const ScriptKind& kind) { return kTags[kind.index()]; }

std::vector<Script> build_script_templates() {
    std::vector<Script> t;
    // Reserves exactly the eight templates pushed below.
    t.reserve(8);
    // The list mixes items of both sides from the catalogue, for example ak47 (T only) and
    // m4a1_silencer (CT only), so one template serves either team.
    t.push_back({"Rifle full buy",
                 BuyScript{{"ak47", "m4a1_silencer", "m4a1", "vesthelm", "defuser", "smokegrenade", "flashbang",
                            "hegrenade", "molotov", "incgrenade"}},
                 std::nullopt});
    t.push_back({"AWP buy", BuyScript{{"awp", "vesthelm", "defuser", "flashbang", "smokegrenade"}}, std::nullopt});
    t.push_back({"Eco nades", BuyScript{{"flashbang", "smokegrenade", "vest"}}, std::nullopt});
    t.push_back({"Volume", ToggleScript{{"volume 0.1", "volume 0.35", "volume 0.7"}}, std::nullopt});
    t.push_back({"Crosshair color",
                 ToggleScript{{"cl_crosshaircolor_r 0; cl_crosshaircolor_g 255; cl_crosshaircolor_b 0",
                               "cl_crosshaircolor_r 0; cl_crosshaircolor_g 255; cl_crosshaircolor_b 255",
                               "cl_crosshaircolor_r 255; cl_crosshaircolor_g 0; cl_crosshaircolor_b 255"}},
                 std::nullopt});
    // Two commands, the first turning voice off and the second turning it back on.
    t.push_back({"Mute voice", HoldScript{"voice_enable 0", "voice_enable 1"}, std::nullopt});
    t.push_back({"Practice mode",
                 AliasScript{"sv_cheats 1; sv_infinite_ammo 1; ammo_grenade_limit_total 5; "
                             "sv_grenade_trajectory_prac_pipreview 1; mp_roundtime_defuse 60; mp_freezetime 0; "
                             "mp_buy_anywhere 1; mp_restartgame 1"},
                 std::nullopt});
    t.push_back({"GG", ChatScript{"gg wp", false}, std::nullopt});
    return t;
}

std::span<const WeaponInfo> weapon_catalogue() { return kCatalogue; }
std::span<const std::string_view> weapon_category_names() { return kCategoryNames; }

// A side value outside TOnly and CtOnly, Both included, returns an empty view.
std::string_view weapon_side_name(uint8_t side) {
    switch (side) {
    case TOnly: return "T only";
    case CtOnly: return "CT only";
    default: return "";
    }
}

// Case-insensitive linear scan of all 43 entries. The first id that matches wins, so "AK47" finds
// the ak47 entry, and an unknown id gives nullptr.
const WeaponInfo* find_weapon(std::string_view item) {
    for (const WeaponInfo& w : kCatalogue)
        if (ascii_iequals(w.id, item)) return &w;
    return nullptr;
}

}  // namespace qm
