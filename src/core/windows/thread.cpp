// Windows side of starting a job thread: a plain Win32 thread, started running and never
// joined. std::thread's detach is not used here: with MinGW's pthreads, detaching a thread
// that has just ended can hand its bookkeeping to the next new thread while the old one is
// still exiting, and that new thread then ends without running its work.
#include <windows.h>

#include <process.h>

#include <functional>
#include <memory>

#include "core/job.hpp"

namespace qm {

namespace {

unsigned __stdcall run_body(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return 0;
}

}  // namespace

bool start_detached_thread(std::function<void()> body) {
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    const uintptr_t h = _beginthreadex(nullptr, 0, run_body, owned.get(), 0, nullptr);
    if (!h) return false;
    owned.release();
    CloseHandle(reinterpret_cast<HANDLE>(h));
    return true;
}

}  // namespace qm
