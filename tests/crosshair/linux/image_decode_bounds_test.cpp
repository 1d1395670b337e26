// Hostile pictures are decoded or refused within a generous bound of time and memory. Each is
// decoded in a child process of its own, so that its peak memory is its alone.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/fs.hpp"
#include "crosshair/image_decode.hpp"

namespace qm {
namespace {

// A "Vm...:" line of /proc/self/status, in KiB.
long vm_kib(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kib = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0) kib = std::atol(line + std::strlen(key));
    std::fclose(f);
    return kib;
}

TEST(ImageDecodeBounds, HostilePicturesStayWithinTimeAndMemory) {
    // Before the limits: 65 s of work for the first, a peak of 1.3 GB for the second.
    constexpr double kSeconds = 20;
    constexpr long kMemoryKib = 700 * 1024;
    for (const char* name : {"repeated_refinement_scans.jpg", "interlaced16.png"}) {
        SCOPED_TRACE(name);
        const std::string bytes =
            read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/images/" + name)).value();
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const long before = vm_kib("VmRSS:");
            const auto start = std::chrono::steady_clock::now();
            (void)decode_png_or_jpeg(bytes);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            const long grown = vm_kib("VmHWM:") - before;
            std::fprintf(stderr, "%s: %.2f s, %ld KiB\n", name, took.count(), grown);
            _exit(took.count() > kSeconds ? 1 : grown > kMemoryKib || before < 0 ? 2 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 1) << "more than " << kSeconds << " s";
        EXPECT_NE(WEXITSTATUS(status), 2) << "more than " << kMemoryKib << " KiB";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
}  // namespace qm
