// The binds picture: the keyboard and mouse caps with their bindings, category colours,
// search highlight, selection and multi-input warnings; and "Detect key", which turns the
// next key press, mouse button or wheel step of this frame into a key name.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "binds/binds.hpp"
#include "steam/game_types.hpp"
#include "binds/key_layout.hpp"
#include "ui/runner/runner.hpp"
#include "ui/color.hpp"

namespace qm::ui {

ImU32 category_color(BindCategory category);

// The key name of a key, or none for keys that cannot be bound.
std::optional<std::string_view> input_key_to_cfg_key(Key key);

// The key name of the first event that names one: a wheel step, a button other than the
// primary one, or a key press (repeats included).
std::optional<std::string_view> capture_bind_input(std::span<const InputEvent> events);
// The same for this frame's input.
std::optional<std::string_view> capture_bind_input();

// A cap's colours: the fill at its bottom (the top is 5 % lighter), after the category
// tint, hover and search dimming.
Rgb key_cell_fill(std::optional<Rgb> category, bool hovered, bool match);
Rgb key_cell_fill_top(Rgb bottom);

// What the picture needs to draw the caps.
struct KeyGridInput {
    const KeyBindings& bindings;
    std::string_view search;  // trimmed
    const AliasMap& aliases;
    std::span<const std::string> alias_names;
    const std::optional<std::string>& selected;
    bool show_selected = false;  // the focus goes to the selected key, shown (it was just detected)
};

// The picture's height at this width.
float key_grid_height(float width);
// Draws the picture across the available width; the key whose cap was clicked. For the
// keyboard it is one stop on Tab's way, entered on the selected key.
std::optional<std::string> draw_key_grid(const KeyGridInput& in);

}  // namespace qm::ui
