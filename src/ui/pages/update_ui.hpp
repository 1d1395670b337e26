// The face of the self-updater: the per-frame poll of the update jobs, the top bar's
// update control, the confirmation that starts the install, and the Misc tab's card. What
// they decide without a window is update/update_page.hpp.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ui/layout.hpp"
#include "ui/page_context.hpp"
#include "ui/runner/runner.hpp"
#include "update/update_page.hpp"

namespace qm {

// What the update's face reaches besides its state: the setting of the automatic check
// (the card switches it) and what the jobs reach.
struct UpdateNeeds {
    bool& auto_check;
    UpdateLink link;
};

// Every frame: the page's poll, its reports shown as toasts; the window closes once the
// installed version runs.
void poll_update_jobs(UpdatePage& page, const UpdateNeeds& needs, PageContext& ctx, FrameContext& frame);

// The size of the top bar's update control: the update button while a newer release is
// known, the download percentage while installing; none otherwise.
std::optional<ImVec2> update_control_size(const UpdatePage& page);
// Draws that control in `r`. True when the button was clicked.
bool show_update_button(const UpdatePage& page, const ui::Rect& r, FrameContext& frame);

// The top bar control's text: the percentage while installing, the button while a release
// is known, none otherwise.
std::optional<std::string> update_control_text(const UpdatePage& page);

// Queues the confirmation whose action installs the available release.
void offer_update(UpdatePage& page, const UpdateNeeds& needs, PageContext& ctx);

// The Misc tab's "Updates" card.
void show_updates_card(UpdatePage& page, const UpdateNeeds& needs, PageContext& ctx);

// The dialog's size figure: bytes in MiB with one decimal, ties to even.
std::string update_size_mb(uint64_t bytes);

}  // namespace qm
