/*
 * Runs the update check and the install as background jobs and folds their results into the state
 * a window shows. start_check and start_install spawn jobs that send a CheckFinished or
 * InstallFinished through the page's channel. poll, called each frame, drains that channel and
 * applies the messages in arrival order. checking_ and installing_ are set when a job starts and
 * cleared when its message is applied, except after an install whose new version started: then the
 * page stays installing while the window closes.
 */
#include "update/update_page.hpp"

#include <fmt/format.h>

#include <atomic>
#include <memory>
#include <utility>
#include <variant>

#include "core/fs.hpp"

namespace qm {

// The channel is made once, and its two ends go to the private constructor's members.
UpdatePage::UpdatePage() : UpdatePage(Channel<UpdateMsg>::make()) {}

UpdatePage::UpdatePage(std::pair<Channel<UpdateMsg>::Sender, Channel<UpdateMsg>::Receiver> ends)
    : tx_(std::move(ends.first)), rx_(std::move(ends.second)), progress_(std::make_shared<std::atomic<uint64_t>>(0)) {}

void UpdatePage::start_check(const UpdateLink& link, bool manual) {
    // No check starts while either job runs, so at most one check is in flight.
    if (checking_ || installing_) return;
    checking_ = true;
    // The job captures copies of the environment and the address, so it doesn't read the link
    // after start_check returns.
    spawn_job<UpdateMsg>(tx_, link.repaint, [env = link.env, update_url = link.update_url, manual]() -> UpdateMsg {
        auto r = check_for_update(*env.client, update_url, env.public_key_hex);
        CheckFinished msg{UpToDate{}, manual};
        // A failed result becomes UpdateFailed with its whole error text; a successful none stays
        // UpToDate.
        if (!r.ok())
            msg.outcome = UpdateFailed{r.error().display()};
        else if (r.value())
            msg.outcome = std::move(*r.value());
        return msg;
    }, [manual](std::string what) -> UpdateMsg { return CheckFinished{UpdateFailed{std::move(what)}, manual}; });
}

void UpdatePage::start_install(const UpdateLink& link, Manifest manifest) {
    installing_ = true;
    // The counter is reset so this download's progress starts at zero.
    progress_->store(0);
    spawn_job<UpdateMsg>(tx_, link.repaint,
                         [env = link.env, manifest = std::move(manifest), progress = progress_]() -> UpdateMsg {
                             auto bytes = download_update(*env.client, manifest, progress);
                             if (!bytes.ok()) return InstallFinished{bytes.error().display()};
#ifndef _WIN32
                             // The releases are Windows programs: swapping one in would break this build.
                             return InstallFinished{std::string("updates can only be installed by the Windows build")};
#else
                             auto exe = current_exe_path();
                             // Error::last_os reports the OS error left by the failed path lookup.
                             if (!exe) return InstallFinished{Error::last_os().display()};
                             auto r = install_update(bytes.value(), *exe);
                             if (!r.ok()) return InstallFinished{r.error().display()};
                             return InstallFinished{std::nullopt};
#endif
                         },
                         [](std::string what) -> UpdateMsg { return InstallFinished{std::move(what)}; });
}

UpdateNews UpdatePage::poll(const UpdateLink& link, bool auto_check) {
    UpdateNews news;
    // started_ makes the automatic check happen on the first poll only.
    if (!started_) {
        started_ = true;
        if (auto_check) start_check(link, false);
    }
    // Every waiting message is drained, so one poll can apply several.
    while (std::optional<UpdateMsg> msg = rx_.try_recv()) {
        if (auto* check = std::get_if<CheckFinished>(&*msg))
            apply_check(std::move(*check), news);
        else
            apply_install(link, std::move(std::get<InstallFinished>(*msg)), news);
    }
    return news;
}

void UpdatePage::apply_check(CheckFinished msg, UpdateNews& news) {
    checking_ = false;
    if (std::holds_alternative<UpToDate>(msg.outcome)) {
        status_ = fmt::format("You're up to date (v{}).", kRunningVersion);
        if (msg.manual) news.reports.emplace_back(fmt::format("Quellmark v{} is the latest version.", kRunningVersion));
    } else if (auto* failed = std::get_if<UpdateFailed>(&msg.outcome)) {
        std::string text = fmt::format("Update check failed: {}", failed->error);
        status_ = text;
        // A manual check reports the failure; an automatic one only lists it in failures for the
        // activity list.
        if (msg.manual)
            news.reports.emplace_back(Error(std::move(text)));
        else
            news.failures.push_back(std::move(text));
    } else {
        Manifest& m = std::get<Manifest>(msg.outcome);
        status_ = fmt::format("Version {} is available.", m.version);
        // The manifest is kept until a later successful check replaces it.
        available_ = std::move(m);
    }
}

void UpdatePage::apply_install(const UpdateLink& link, InstallFinished msg, UpdateNews& news) {
    if (msg.error) {
        installing_ = false;
        news.reports.emplace_back(Error(fmt::format("Update failed: {}", *msg.error)));
        return;
    }
    // The install succeeded, so the new executable is started with this version passed as the old
    // one.
    Status s = link.start_updated_version(kRunningVersion);
    if (!s) {
        installing_ = false;
        news.reports.emplace_back(
            Error(fmt::format("Update installed - please restart Quellmark ({}).", s.error().display())));
        return;
    }
    // installing_ stays true while the window closes.
    news.close = true;
}

}  // namespace qm
