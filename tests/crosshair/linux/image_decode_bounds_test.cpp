// Hostile pictures are decoded or refused within a generous bound of time and memory. Each is
// decoded in a child process of its own, so that its peak memory is its alone. Time is judged
// against a decode of the same run, in CPU time: a loaded machine slows both alike.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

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

// The CPU time of the calling thread, in seconds: what a decode costs, not how long it waited.
double thread_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double decode_seconds(std::string_view bytes) {
    const double start = thread_seconds();
    (void)decode_png_or_jpeg(bytes);
    return thread_seconds() - start;
}

// A JPEG cut after its first `scans` scans, ended there; "" when it has fewer.
std::string first_scans(std::string_view jpeg, int scans) {
    auto byte = [&](size_t i) { return i < jpeg.size() ? static_cast<unsigned char>(jpeg[i]) : 0u; };
    size_t at = 2;
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const unsigned marker = byte(at + 1);
        size_t next = at + 2 + (byte(at + 2) << 8 | byte(at + 3));
        if (marker == 0xDA) {
            // The scan's coded data runs to the next marker other than a stuffed byte or a restart.
            while (next + 1 < jpeg.size() &&
                   !(byte(next) == 0xFF && byte(next + 1) != 0 && (byte(next + 1) < 0xD0 || byte(next + 1) > 0xD7)))
                ++next;
            if (--scans == 0) return std::string(jpeg.substr(0, next)) + "\xFF\xD9";
        }
        at = next;
    }
    return {};
}

std::string test_image(const char* name) {
    return read_file(path_from_utf8(std::string(QM_TEST_DATA) + "/images/" + name)).value();
}

TEST(ImageDecodeBounds, HostilePicturesStayWithinTimeAndMemory) {
    // Before the limits: 62 times the baseline's work for the first (an 8192 x 8192 progressive
    // picture repeating its refinement scan a thousand times), a peak of 1.3 GB for the second.
    // The baseline: the first picture with its first 16 scans alone, as many as a usual
    // progressive picture of that size needs and more.
    const std::string usual = first_scans(test_image("repeated_refinement_scans.jpg"), 16);
    ASSERT_FALSE(usual.empty());
    const double baseline = decode_seconds(usual);
    constexpr double kTimesBaseline = 4;
    constexpr long kMemoryKib = 700 * 1024;
    for (const char* name : {"repeated_refinement_scans.jpg", "interlaced16.png"}) {
        SCOPED_TRACE(name);
        const std::string bytes = test_image(name);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            const long before = vm_kib("VmRSS:");
            const double took = decode_seconds(bytes);
            const long grown = before < 0 ? -1 : vm_kib("VmHWM:") - before;
            const std::string report = std::to_string(took) + " " + std::to_string(grown);
            _exit(::write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 1);
        }
        ::close(fds[1]);
        std::string report;
        char buf[128];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's decode did not end: " << status;
        double took = -1;
        long grown = -1;
        ASSERT_EQ(std::sscanf(report.c_str(), "%lf %ld", &took, &grown), 2) << report;
        RecordProperty(name, report + " (baseline " + std::to_string(baseline) + " s)");
        EXPECT_LE(took, kTimesBaseline * baseline) << took << " s against a baseline of " << baseline << " s";
        EXPECT_GE(grown, 0);
        EXPECT_LE(grown, kMemoryKib) << "KiB";
    }
}

}  // namespace
}  // namespace qm
