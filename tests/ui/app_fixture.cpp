#include "ui/app_fixture.hpp"

#include <thread>


namespace qm::test {

bool AppFixture::frames_until(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
        frame();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace qm::test
