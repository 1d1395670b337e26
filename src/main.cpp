#include <cstdlib>

#include "entry.hpp"
#include "platform/console.hpp"

int main(int argc, char** argv) {
    int code = qm::run_main(qm::command_line_args(argc, argv));
    // Job threads are never joined; end without running static destructors under them.
    qm::flush_output();
    std::_Exit(code);
}
