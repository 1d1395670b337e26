// The Cloud tab: its cards, the clicks they turn into calls on the Cloud page, and the
// page's results shown as toasts and confirmations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <functional>

#include "binds/binds.hpp"
#include "online/cloud_page.hpp"
#include "online/login_page.hpp"
#include "online/online.hpp"
#include "settings/config.hpp"
#include "ui/page_context.hpp"

namespace qm {

// What the page reaches besides its own state: the CS2 settings (uploads read them, a fetched
// config goes into them), who is signed in, where its jobs go now, and the Binds page's
// bindings (uploaded, and replaced by fetched ones once the user agrees). Signing out or a
// refused session ends the session, which starts this page afresh.
struct CloudNeeds {
    Cs2Settings& cs2;
    const LoginState& login_state;
    std::function<OnlineLink()> online_link;
    const KeyBindings& edited_binds;
    std::function<void(KeyBindings)> load_unsaved_binds;
    std::function<void(std::optional<std::string> notice)> end_session;
    std::function<void()> sign_out;
};

// Takes every finished result and shows it; a 401 ends the session.
void drain_cloud_results(CloudPage& page, const CloudNeeds& needs, PageContext& ctx);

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
void act_my_configs(CloudPage& page, const CloudNeeds& needs, PageContext& ctx, const MyConfigsClicks& clicks);
void act_browse(CloudPage& page, const CloudNeeds& needs, const BrowseClicks& clicks);

void show_my_configs_card(CloudPage& page, const CloudNeeds& needs, PageContext& ctx);
void show_browse_configs_card(CloudPage& page, const CloudNeeds& needs);
void show_upload_card(CloudPage& page, const CloudNeeds& needs, PageContext& ctx);
// The Upload card's button: the upload, or a toast saying why nothing was sent (false).
bool submit_upload(CloudPage& page, const CloudNeeds& needs, PageContext& ctx);

void show_cloud_tab(CloudPage& page, const CloudNeeds& needs, PageContext& ctx);

}  // namespace qm
