#include "servers/platform.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace qm::picker_platform {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Starts `program` with stdin and stderr on /dev/null and stdout on `out_fd` (or /dev/null).
Result<pid_t> start(const std::filesystem::path& program, const std::vector<std::string>& args, int out_fd) {
    std::vector<std::string> all;
    all.push_back(program.string());
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A pipe that closes on exec tells the parent whether exec worked.
    int status_pipe[2];
    if (::pipe2(status_pipe, O_CLOEXEC) != 0) return Error::last_os();
    const pid_t pid = ::fork();
    if (pid < 0) {
        Error e = Error::last_os();
        ::close(status_pipe[0]);
        ::close(status_pipe[1]);
        return e;
    }
    if (pid == 0) {
        ::close(status_pipe[0]);
        int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, 0);
        ::dup2(out_fd >= 0 ? out_fd : null_fd, 1);
        ::dup2(null_fd, 2);
        ::execv(argv[0], argv.data());
        int err = errno;
        (void)!::write(status_pipe[1], &err, sizeof err);
        ::_exit(127);
    }
    ::close(status_pipe[1]);
    int err = 0;
    ssize_t n;
    do n = ::read(status_pipe[0], &err, sizeof err);
    while (n < 0 && errno == EINTR);
    ::close(status_pipe[0]);
    if (n == sizeof err) {
        ::waitpid(pid, nullptr, 0);
        return Error::os(err);
    }
    return pid;
}

}  // namespace

std::optional<uint32_t> icmp_echo(const Ipv4& address) {
    Fd s{::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP)};
    if (s.fd < 0) return std::nullopt;  // not allowed for this user (net.ipv4.ping_group_range)
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, address.data(), 4);
    unsigned char packet[8 + 32];
    std::memset(packet, 0x42, sizeof packet);
    icmphdr hdr{};
    hdr.type = ICMP_ECHO;
    hdr.un.echo.sequence = htons(1);
    std::memcpy(packet, &hdr, sizeof hdr);  // the kernel fills in id and checksum
    const auto t0 = std::chrono::steady_clock::now();
    if (::sendto(s.fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) return std::nullopt;
    const auto deadline = t0 + std::chrono::milliseconds(900);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return std::nullopt;
        pollfd p{s.fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        unsigned char reply[128];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        const ssize_t n = ::recvfrom(s.fd, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (n < ssize_t(sizeof(icmphdr))) continue;
        icmphdr rh;
        std::memcpy(&rh, reply, sizeof rh);
        if (rh.type != ICMP_ECHOREPLY || rh.un.echo.sequence != htons(1) ||
            std::memcmp(&from.sin_addr, address.data(), 4) != 0)
            continue;
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    }
}

Result<std::string> run_capture(const std::filesystem::path& program, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return Error::last_os();
    auto pid = start(program, args, out[1]);
    ::close(out[1]);
    if (!pid) {
        ::close(out[0]);
        return std::move(pid).error();
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    ::close(out[0]);
    while (::waitpid(*pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return text;
}

Result<uint32_t> run_elevated(const std::filesystem::path& interpreter, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout) {
    // No consent prompt here: the interpreter runs with the user's rights.
    auto pid = start(interpreter, args, -1);
    if (!pid) return Error("could not start the elevated process");
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(*pid, &status, WNOHANG);
        if (r == *pid) return WIFEXITED(status) ? uint32_t(WEXITSTATUS(status)) : 1u;
        if (r < 0 && errno != EINTR) return Error("timed out waiting for the firewall update");
        if (std::chrono::steady_clock::now() >= deadline) return Error("timed out waiting for the firewall update");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::filesystem::path default_interpreter() { return {}; }

}  // namespace qm::picker_platform
