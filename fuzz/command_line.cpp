// The command line (elements split at NUL bytes): the mode and the "--updated-from=" note.
// A text mode is only chosen when its switch is there; the note is the element's own tail.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "update/update.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    qm::ModeChoice c = qm::select_mode(args);
    bool diagnose = false;
    for (const std::string& a : args) diagnose = diagnose || a == "--diagnose";
    if (c.mode == qm::Mode::Diagnose && !diagnose) std::abort();
    if (c.mode != qm::Mode::Window && !c.attach_console) std::abort();
    if (auto old = qm::updated_from_version(args); old && old->size() + 15 > size) std::abort();
    return 0;
}
