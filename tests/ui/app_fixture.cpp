#include "ui/app_fixture.hpp"

#include "support/wait.hpp"

namespace qm::test {

bool AppFixture::frames_until(const std::function<bool()>& done) {
    return wait_until(done, [this] { frame(); });
}

}  // namespace qm::test
