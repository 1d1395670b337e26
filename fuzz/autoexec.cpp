// The user's autoexec.cfg text, which write_program_cfg reads to decide whether to add its
// exec line: any bytes are looked through without reading outside, and text with the line
// appended always has it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "steam/game_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)qm::has_exec_line(text);
    if (!text.empty() && text.back() != '\n') text += '\n';
    if (!qm::has_exec_line(text + "exec quellmark\n")) std::abort();
    return 0;
}
