// Scripts and the keys they are bound to: one key runs one script, and a key's new command
// releases the scripts it no longer runs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "binds/binds_editor.hpp"
#include "scripts/scripts.hpp"

namespace qm {

// Binds a script to the key: the key leaves every other script, the script takes it, and
// the result is the command the key now runs.
std::string bind_script_to_key(std::vector<Script>& scripts, size_t index, std::string_view key);

// A new command for the key: stored at once (empty is an explicit unbind), and scripts that
// held the key but no longer match its command let go of it.
void apply_key_command(BindsEditor& editor, std::vector<Script>& scripts, std::string_view key,
                       std::string_view command);

// One key runs one script: scripts that hold the key but whose command is not the one it
// now runs let go of it.
void release_key_from_other_scripts(std::vector<Script>& scripts, std::string_view key, std::string_view command);

// Keys read from a settings file, which anyone can edit: each is made canonical, and one that
// is then no key of the binds picture is dropped (it could reach a cfg line unchecked, and no
// bind could be saved on it). The names of the scripts that lost their key, in list order.
std::vector<std::string> drop_unknown_script_keys(std::vector<Script>& scripts);

// Whether a script that needs the program's cfg (toggle, hold, alias) is on a key.
bool program_cfg_needed(const std::vector<Script>& scripts);

}  // namespace qm
