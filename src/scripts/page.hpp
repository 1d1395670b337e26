// What the Scripts tab decides without a window: the new scripts of its "+" buttons, the
// list's add and delete handling, the key choice of the selected script (and keeping its
// key bound to its command), the "Generated" text and the program cfg text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binds/binds.hpp"
#include "scripts.hpp"
#include "steam/game_types.hpp"

namespace qm {

// What the Scripts page remembers between frames; never saved.
struct ScriptsPage {
    std::optional<size_t> selected_script;
    // The script the editor showed last: the fields of another one start afresh.
    std::optional<size_t> editor_showed;
    // What the alias body's field left out (its last refused character) or turned into ";" (a
    // pasted line break), for the script the editor shows.
    char32_t body_refused = 0;
    bool body_break_pasted = false;

    // Every change of a script's name or kind, or of which scripts there are, made by this
    // page or elsewhere (an import, a load), is told here: the alias map is built again.
    void scripts_changed() { ++scripts_revision_; }
    // The alias map of the scripts, built once per change. A change of their number or their
    // storage is noticed without being told.
    const AliasMap& alias_map(const std::vector<Script>& scripts);
    // The scripts' alias names (the Binds tab's choices), built with the alias map.
    const std::vector<std::string>& alias_names(const std::vector<Script>& scripts);

private:
    void refresh(const std::vector<Script>& scripts);

    uint64_t scripts_revision_ = 0;
    struct Built {
        uint64_t revision;
        size_t count;
        const Script* data;
    };
    std::optional<Built> built_;
    AliasMap alias_map_;
    std::vector<std::string> alias_names_;
};

// The script of the "+ Buy" ... "+ Chat" buttons; `kind` is the variant's position 0..4.
Script new_script_of_kind(size_t kind);

// An absent or out-of-range selection becomes the first script, or none without scripts.
void clamp_script_selection(std::optional<size_t>& selected, size_t count);

// The "Scripts" card's requests of one frame, applied after its body: a new script is
// appended and selected; a deleted script's key is unbound when it still runs the script.
void apply_scripts_card_requests(std::vector<Script>& scripts, KeyBinder bindings,
                                 std::optional<size_t>& selected, std::optional<Script> new_script,
                                 std::optional<size_t> delete_index);

// A key choice of the key picker: none for "not bound", else the key name.
using KeyChoice = std::optional<std::string>;

// After the "Script" card of script `index`: applies a key choice, else keeps the script's
// key bound to its current command. `before` is the script as it was before this frame's
// editing (its key and command). Only `bindings` (the binds being edited) changes.
void apply_script_key_handling(std::vector<Script>& scripts, size_t index, const Script& before,
                               KeyBinder bindings, const std::optional<KeyChoice>& choice);

// The buy editor's chip of item `index` (from 0): "{n}. {label} ✕" with the catalogue's label,
// else the item itself; an item that is no buy name says it is left out of the cfg, on one line.
std::string buy_item_chip_text(size_t index, std::string_view item);

// The "Generated" card's text: the cfg lines, then the bind line for the key ("<key>"
// without one). No final line feed.
std::string generated_script_text(const Script& script);

// The multi-input warning of the "Script" card, or empty when the command triggers one
// input action or none.
std::string multi_input_warning(const Script& script, const std::vector<Script>& scripts);
// The same through the page's alias map, built only after the scripts changed.
std::string multi_input_warning(ScriptsPage& page, const Script& script, const std::vector<Script>& scripts);

}  // namespace qm
