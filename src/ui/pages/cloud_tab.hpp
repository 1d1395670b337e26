// The Cloud tab: its cards, the clicks they turn into calls on the Cloud page, and the
// page's results shown as toasts and confirmations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "online/cloud_page.hpp"
#include "ui/page_context.hpp"

namespace qm {

// Takes every finished result and shows it; a 401 ends the session.
void drain_cloud_results(CloudPage& page, PageContext& ctx);

// The clicks of one frame of a card, acted on after it is drawn; a later click of a kind wins.
struct MyConfigsClicks {
    bool refresh = false;
    bool sign_out = false;
    std::optional<uint64_t> use;
    std::optional<std::pair<uint64_t, bool>> visibility;          // id, new public flag
    std::optional<std::pair<uint64_t, std::string>> remove;       // id, name
    size_t remove_row = 0;                                        // its row in the list
    unsigned int list = 0;                                        // the list's id, for the focus after a delete
};
struct BrowseClicks {
    std::optional<uint32_t> page;
    std::optional<uint64_t> use;
};
void act_my_configs(CloudPage& page, PageContext& ctx, const MyConfigsClicks& clicks);
void act_browse(CloudPage& page, PageContext& ctx, const BrowseClicks& clicks);

void show_my_configs_card(CloudPage& page, PageContext& ctx);
void show_browse_configs_card(CloudPage& page, PageContext& ctx);
void show_upload_card(CloudPage& page, PageContext& ctx);
// The Upload card's button: the upload, or a toast saying why nothing was sent (false).
bool submit_upload(CloudPage& page, PageContext& ctx);

void show_cloud_tab(CloudPage& page, PageContext& ctx);

}  // namespace qm
