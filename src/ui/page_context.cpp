/*
 * Combines the Steam folder and the selected account into that account's cfg path; if either is
 * missing, there is none.
 */
#include "ui/page_context.hpp"

#include "steam/steam.hpp"

namespace qm {

std::optional<std::filesystem::path> PageContext::selected_account_cfg_dir() const {
    const std::optional<std::filesystem::path>& steam = steam_dir();
    const std::optional<uint32_t> account = selected_account();
    if (!steam || !account) return std::nullopt;
    return account_cfg_dir(*steam, *account);
}

}  // namespace qm
