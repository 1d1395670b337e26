#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/handle.hpp"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qm {
namespace {

// Records every close, so that a handle closed twice or never shows.
std::vector<int> closed;

struct FakeTraits {
    using type = int;
    static type invalid() noexcept { return 0; }
    static bool valid(type h) noexcept { return h != 0; }
    static bool close(type h) noexcept {
        closed.push_back(h);
        return h != 13;  // 13 is a handle whose close fails
    }
};
using Fake = UniqueHandle<FakeTraits>;

TEST(UniqueHandle, EachHandleIsClosedExactlyOnce) {
    closed.clear();
    {
        Fake a(1);
        Fake b(std::move(a));  // the move takes it over
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), 1);

        Fake c(2);
        c = std::move(b);  // closes 2, holds 1
        EXPECT_EQ(closed, std::vector<int>({2}));
        Fake& same = c;  // (named apart: a self-move written out is warned of)
        c = std::move(same);  // a self-move keeps it
        EXPECT_EQ(c.get(), 1);

        c.reset(3);  // closes 1
        c.reset(3 - 3);
        EXPECT_EQ(closed, std::vector<int>({2, 1, 3}));

        Fake d(4);
        EXPECT_EQ(d.release(), 4);  // given up: never closed here
        EXPECT_FALSE(d);

        Fake e(5);
        EXPECT_TRUE(e.close());
        EXPECT_FALSE(e);
        EXPECT_TRUE(e.close());  // nothing held: nothing closed

        Fake f(13);
        EXPECT_FALSE(f.close());  // the failed close is reported, and not tried again
        Fake g(6);
    }
    EXPECT_EQ(closed, std::vector<int>({2, 1, 3, 5, 13, 6}));
}

#ifndef _WIN32
TEST(UniqueHandle, DescriptorIsClosedByTheSystem) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    {
        const UniqueFd read_end(fds[0]);
        UniqueFd write_end(fds[1]);
        ASSERT_TRUE(write_end.close());
        EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
        EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(fds[0], F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(WriteAll, WritesEveryByteThroughAShortPipe) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const std::string bytes(1 << 20, 'x');
    std::string got;
    std::thread reader([&] {
        char buf[8192];
        for (ssize_t n; (n = ::read(read_end.get(), buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    });
    EXPECT_TRUE(write_all(write_end.get(), bytes).ok());
    write_end.reset();
    reader.join();
    EXPECT_EQ(got, bytes);

    // A descriptor open for reading only: the write's own error.
    const UniqueFd read_only(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Status s = write_all(read_only.get(), "x");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().os_code(), EBADF);
}
#endif

}  // namespace
}  // namespace qm
