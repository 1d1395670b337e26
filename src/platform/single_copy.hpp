// One running copy of the program per settings folder: the first start holds the folder, a
// later one asks it to bring its window forward and ends. Windows: a named mutex keyed by the
// folder's volume and number there (however it is spelt or reached), and a message-only window
// a later start sends to. Linux: flock on the folder itself, and a FIFO in it that the holder
// reads. Both also take the lock earlier versions take (an update's hand-over).
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/error.hpp"

namespace qm {

// This process's hold on a settings folder: while it lives no other hold on that folder is
// given, in this process or another. The system lets it go when the process ends, however it
// ends. Windows: the thread that took it owns it and must outlive it (the main thread).
class FolderHold {
public:
    struct State;
    explicit FolderHold(std::unique_ptr<State> state);
    FolderHold(FolderHold&&) noexcept;
    FolderHold& operator=(FolderHold&&) noexcept;
    ~FolderHold();

    // From now on a later start's ask_to_come_forward calls `come_forward`: on Linux on a
    // thread of its own, on Windows from the message loop of the calling thread (the window's
    // loop). It may be called after the hold is gone. Once per hold. It returns false once the
    // window is closing: from then on asks are left unanswered, and the asker waits for this
    // copy to end.
    Status answer_forward_requests(std::function<bool()> come_forward);

private:
    std::unique_ptr<State> state_;
};

// Takes the hold on `folder` (made when missing), waiting up to `wait` while another holds it.
// Empty when another still holds it then; an error when the system gives no lock there.
Result<std::optional<FolderHold>> hold_folder(const std::filesystem::path& folder,
                                              std::chrono::milliseconds wait = std::chrono::milliseconds(0));

enum class ForwardAnswer {
    none,          // nobody answers there
    came_forward,  // the holder brings its window forward
    closing,       // the holder is on its way out (or took no ask within the wait)
};

// Asks the process holding `folder` to bring its window forward, letting it take the
// foreground, and waits up to `wait` for its answer.
ForwardAnswer ask_to_come_forward(const std::filesystem::path& folder,
                                  std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace qm
