/*
 * Linux versions of the server picker's process and network helpers: an ICMP echo over a datagram
 * socket, running a program and capturing its stdout, and running the firewall interpreter under a
 * timeout. Every child is launched through start, which sends stdin and stderr to /dev/null. A
 * child that outlives run_elevated's timeout is reaped later on a detached thread, or killed and
 * reaped at once if no thread can be started.
 */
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

#include "core/handle.hpp"
#include "core/job.hpp"
#include "platform/linux/spawn.hpp"

namespace qm::picker_platform {

namespace {

// Starts `program` with stdin and stderr on /dev/null and stdout as `out` says.
Result<Launched> start(const std::filesystem::path& program, const std::vector<std::string>& args, Stream out) {
    std::vector<std::string> argv;
    argv.push_back(program.string());
    argv.insert(argv.end(), args.begin(), args.end());
    LaunchOptions options;
    options.in = Stream::null;
    options.out = out;
    options.err = Stream::null;
    return launch(argv[0], argv, options);
}

}  // namespace

std::optional<uint32_t> icmp_echo(const Ipv4& address) {
    // A datagram ICMP socket needs no raw-socket privilege.
    const UniqueFd s(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!s) return std::nullopt;  // not allowed for this user (net.ipv4.ping_group_range)
    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, address.data(), 4);
    // An 8-byte ICMP header followed by 32 filler bytes.
    unsigned char packet[8 + 32];
    std::memset(packet, 0x42, sizeof packet);
    icmphdr hdr{};
    hdr.type = ICMP_ECHO;
    hdr.un.echo.sequence = htons(1);
    std::memcpy(packet, &hdr, sizeof hdr);  // the kernel fills in id and checksum
    const auto t0 = std::chrono::steady_clock::now();
    if (::sendto(s.get(), packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) return std::nullopt;
    // The 900 ms budget counts from just before the send. Each poll waits only for the time that
    // is left.
    const auto deadline = t0 + std::chrono::milliseconds(900);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) return std::nullopt;
        pollfd p{s.get(), POLLIN, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        // An interrupted poll retries with a freshly computed remainder. A timeout (0) or any
        // other error gives nullopt.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        unsigned char reply[128];
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        const ssize_t n = ::recvfrom(s.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        // Datagrams too short for a header, and anything other than an echo reply with sequence 1
        // from the pinged address, are skipped. The loop then waits again within the same
        // deadline.
        if (n < ssize_t(sizeof(icmphdr))) continue;
        icmphdr rh;
        std::memcpy(&rh, reply, sizeof rh);
        if (rh.type != ICMP_ECHOREPLY || rh.un.echo.sequence != htons(1) ||
            std::memcmp(&from.sin_addr, address.data(), 4) != 0)
            continue;
        // The round trip runs from t0 to the matching reply, in whole milliseconds.
        return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
    }
}

Result<std::string> run_capture(const std::filesystem::path& program, const std::vector<std::string>& args) {
    Result<Launched> child = start(program, args, Stream::pipe);
    // Only a failed launch is an error. The child's exit status is ignored, so the result is
    // whatever it printed before EOF or a read error.
    if (!child) return std::move(child).error();
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(child->out.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, size_t(n));
    }
    // Our end of the pipe is closed before waiting, so a child still writing after a read error
    // gets a broken pipe instead of blocking forever.
    child->out.reset();
    (void)wait_for_exit(child->pid);
    return text;
}

Result<uint32_t> run_elevated(const std::filesystem::path& interpreter, const std::vector<std::string>& args,
                              std::chrono::milliseconds timeout) {
    // No consent prompt here: the interpreter runs with the user's rights.
    Result<Launched> child = start(interpreter, args, Stream::null);
    if (!child) return Error("could not start the elevated process");
    const pid_t pid = child->pid;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // A normal exit returns its exit code. A child ended by a signal reports 1.
        if (r == pid) return WIFEXITED(status) ? uint32_t(WEXITSTATUS(status)) : 1u;
        if (r < 0 && errno != EINTR) return Error("timed out waiting for the firewall update");
        if (std::chrono::steady_clock::now() >= deadline) {
            // It goes on, like an elevated process would; reaped when it ends, so that no
            // zombie is left behind.
            if (!start_detached_thread([pid] { (void)wait_for_exit(pid); })) {
                // No thread to wait with: it is ended and reaped here instead.
                (void)::kill(pid, SIGKILL);
                (void)wait_for_exit(pid);
            }
            return Error("timed out waiting for the firewall update");
        }
        // Polls every 10 ms until the child exits or the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns an empty path: no default interpreter is given on this platform.
std::filesystem::path default_interpreter() { return {}; }

}  // namespace qm::picker_platform
