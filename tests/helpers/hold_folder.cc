// Another process holding a settings folder, for the single-copy tests:
//   qm_test_hold_folder FOLDER HELD GO exit|kill
// holds FOLDER, writes the file HELD, waits (a minute at most) for the file GO, then ends:
// normally, or killed (exit status 137 on both systems) without letting go itself.
#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

#include "core/fs.hpp"
#include "platform/console.hpp"
#include "platform/single_copy.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args = qm::command_line_args(argc, argv);
    if (args.size() != 5) return 2;
    auto held = qm::hold_folder(qm::path_from_utf8(args[1]));
    if (!held || !*held) return 3;
    if (!qm::write_file_atomic(qm::path_from_utf8(args[2]), "held")) return 4;
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!qm::path_exists(qm::path_from_utf8(args[3])) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (args[4] == "kill") {
#ifdef _WIN32
        TerminateProcess(GetCurrentProcess(), 137);
#else
        std::raise(SIGKILL);
#endif
    }
    return 0;
}
