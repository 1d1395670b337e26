// Script commands: the alias definitions a script needs, the command its key runs, and
// the whole text of the program's cfg file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binds/binds.hpp"
#include "scripts/scripts.hpp"

namespace qm {

// "qm_" plus the lower-cased name with every run of other characters as one "_".
std::string script_alias_name(const Script& script);
// Double quotes become apostrophes, line breaks and other control characters spaces, then
// trimmed.
std::string cfg_safe_text(std::string_view text);
std::vector<std::string> build_script_lines(const Script& script);
std::string build_script_bind_command(const Script& script);
AliasMap build_script_alias_map(const std::vector<Script>& scripts);
std::vector<std::string> collect_script_alias_names(const std::vector<Script>& scripts);
// The whole of quellmark.cfg; `crosshair_cfg` is given when the crosshair goes into the file.
std::string build_program_cfg_text(const std::optional<std::string>& crosshair_cfg, const std::vector<Script>& scripts);

}  // namespace qm
