// The frame time of each list the user's data grows, at 0, 2,000 and 10,000 entries: the
// median of many whole frames, headless. A plain program so that the Windows build can be
// timed under Wine as well as the Linux one.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "../list_worlds.hpp"

int main() {
    using namespace qm;
    using Clock = std::chrono::steady_clock;
    const bench::ListWorld worlds[] = {bench::ListWorld::Configs, bench::ListWorld::Scripts,
                                       bench::ListWorld::CrosshairLibrary, bench::ListWorld::Binds};
    for (bench::ListWorld w : worlds) {
        for (size_t n : {size_t{0}, size_t{2000}, size_t{10000}}) {
            HeadlessRunner runner(1060.0f, 720.0f);
            const App& app = bench::list_world(runner, w, n);
            const size_t entries = bench::list_world_size(app, w);
            std::vector<double> us;
            for (int i = 0; i < 300; ++i) {
                const auto t0 = Clock::now();
                runner.run();
                us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
            bench::expect_list_world_size(app, w, entries);
            std::sort(us.begin(), us.end());
            std::printf("%s", fmt::format("{:<20} {:>6} entries: median {:7.1f} us, 90th {:7.1f} us\n",
                                          bench::list_world_name(w), n, us[us.size() / 2], us[us.size() * 9 / 10])
                                  .c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
