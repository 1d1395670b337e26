// WinHTTP behind HttpClient. One session per request: requests come from job threads and
// are few, so nothing is gained by sharing a session.
#include <windows.h>
#include <winhttp.h>

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/text.hpp"
#include "core/handle.hpp"
#include "core/job.hpp"
#include "platform/http.hpp"

#ifndef WINHTTP_OPTION_DECOMPRESSION
#define WINHTTP_OPTION_DECOMPRESSION 118
#endif
#ifndef WINHTTP_DECOMPRESSION_FLAG_ALL
#define WINHTTP_DECOMPRESSION_FLAG_ALL 0x00000003
#endif

namespace qm {
namespace {

// WinHTTP's HINTERNET.
struct InternetTraits {
    using type = HINTERNET;
    static type invalid() noexcept { return nullptr; }
    static bool valid(type h) noexcept { return h != nullptr; }
    static bool close(type h) noexcept { return WinHttpCloseHandle(h) != 0; }
};
using UniqueInternet = UniqueHandle<InternetTraits>;

// The codes winhttp_net_failure knows by number.
static_assert(ERROR_WINHTTP_NAME_NOT_RESOLVED == 12007 && ERROR_WINHTTP_CANNOT_CONNECT == 12029 &&
              ERROR_WINHTTP_TIMEOUT == 12002 && ERROR_WINHTTP_CONNECTION_ERROR == 12030 &&
              ERROR_WINHTTP_INVALID_SERVER_RESPONSE == 12152);
static_assert(ERROR_WINHTTP_SECURE_CERT_DATE_INVALID == 12037 && ERROR_WINHTTP_SECURE_CERT_CN_INVALID == 12038 &&
              ERROR_WINHTTP_SECURE_INVALID_CA == 12045 && ERROR_WINHTTP_SECURE_CERT_REV_FAILED == 12057 &&
              ERROR_WINHTTP_SECURE_CHANNEL_ERROR == 12157 && ERROR_WINHTTP_SECURE_INVALID_CERT == 12169 &&
              ERROR_WINHTTP_SECURE_CERT_REVOKED == 12170 && ERROR_WINHTTP_SECURE_FAILURE == 12175);

// A failure of one of WinHTTP's own steps in the program's words; others as they came.
Error in_own_words(Error e, const HttpRequest& request) {
    if (e.chain().size() != 1 || !e.os_code()) return e;
    const auto code = static_cast<unsigned long>(*e.os_code());
    if (std::optional<NetFailure> kind = winhttp_net_failure(code))
        return net_failure_error(*kind, url_host(request.url), fmt::format("os error {}", code));
    return e;
}

int clamp_ms(std::chrono::milliseconds ms) {
    if (ms.count() <= 0) return 1;  // 0 would mean "no limit"
    return ms.count() > INT32_MAX ? INT32_MAX : static_cast<int>(ms.count());
}

// WinHTTP's own time-outs apply to one step each (resolve, connect, send, every receive),
// so a server that sends a byte now and then holds a blocking call for as long as it likes.
// The calls therefore run on a worker thread, and the caller watches the clock: when the
// total limit or the rate floor runs out it closes the request handle (which ends a blocked
// call on Windows) and returns at once. Under Wine a blocked call does not end on the close;
// the worker then finishes on its own later, touching only what it shares with the caller.
struct Shared {
    explicit Shared(HttpRequest r) : request(std::move(r)) {}
    const HttpRequest request;  // the worker's own copy: the caller may be gone

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by `mutex`:
    bool done = false;
    bool abandoned = false;   // the caller has returned; the worker must stop
    UniqueInternet req;  // closed once, by whichever side takes it
    bool in_call = false;     // the worker is in a blocking call on `req`
    uint64_t received = 0;
    const std::function<void(uint64_t)>* progress = nullptr;  // the caller's, while not abandoned
    std::optional<Result<HttpResponse>> result;
};

// The request handle lives in `Shared` so that the caller can close it.
class RequestHandle {
public:
    RequestHandle(Shared& s, HINTERNET h) : s_(s) {
        std::lock_guard lock(s_.mutex);
        UniqueInternet owned(h);
        if (s_.abandoned) return;
        s_.req = std::move(owned);
    }
    ~RequestHandle() {
        std::lock_guard lock(s_.mutex);
        s_.req.reset();
    }
    RequestHandle(const RequestHandle&) = delete;
    RequestHandle& operator=(const RequestHandle&) = delete;

    // Runs one blocking step on the handle, unless the caller has given up already.
    template <class F>
    BOOL call(F&& f) {
        HINTERNET h;
        {
            std::lock_guard lock(s_.mutex);
            if (s_.abandoned || !s_.req) {
                SetLastError(ERROR_WINHTTP_OPERATION_CANCELLED);
                return FALSE;
            }
            h = s_.req.get();
            s_.in_call = true;
        }
        BOOL ok = f(h);
        DWORD err = GetLastError();
        std::lock_guard lock(s_.mutex);
        s_.in_call = false;
        SetLastError(err);
        return ok;
    }

private:
    Shared& s_;
};

// Each step's own time-outs: what is left of the total limit, and one window of the rate
// floor (a step that brings nothing for a whole window has failed the floor anyway), each a
// second longer so that the caller, which holds the real limits, always notices first. They
// only bound how long a worker outlives its caller.
Status set_step_timeouts(HINTERNET h, const HttpRequest& r, std::chrono::steady_clock::time_point started, bool connecting) {
    constexpr std::chrono::milliseconds kMargin{1000};
    std::optional<std::chrono::milliseconds> step;
    if (r.total_timeout)
        step = *r.total_timeout + kMargin -
               std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (r.rate_floor) step = step ? std::min(*step, r.rate_floor->window + kMargin) : r.rate_floor->window + kMargin;
    int step_ms = step ? clamp_ms(*step) : 0;  // 0: no limit
    int connect_ms = clamp_ms(step ? std::min(r.connect_timeout, *step) : r.connect_timeout);
    if (!WinHttpSetTimeouts(h, connect_ms, connect_ms, step_ms, step_ms)) return Error::last_os();
    if (!connecting && step_ms) {
        DWORD v = static_cast<DWORD>(step_ms);
        WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &v, sizeof v);
    }
    return {};
}

Result<HttpResponse> run_request(Shared& s) {
    const HttpRequest& request = s.request;
    const auto started = std::chrono::steady_clock::now();
    std::wstring url = utf8_to_wide(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return Error::last_os().context(fmt::format("invalid address {}", request.url));
    std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";
    bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    UniqueInternet session(WinHttpOpen(utf8_to_wide(request.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return Error::last_os();
    QM_TRY_VOID(set_step_timeouts(session.get(), request, started, true));
    DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
    // Older systems lack the option; the server then sends the body plain.
    WinHttpSetOption(session.get(), WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);

    UniqueInternet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) return Error::last_os();
    std::wstring verb = utf8_to_wide(request.method);
    HINTERNET opened = WinHttpOpenRequest(connection.get(), verb.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                          WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0);
    if (!opened) return Error::last_os();
    RequestHandle req(s, opened);
    Status set = {};
    auto configure = [&](HINTERNET h) {
        if (!request.follow_redirects) {
            DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
            if (!WinHttpSetOption(h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) return FALSE;
        }
        set = set_step_timeouts(h, request, started, false);
        return TRUE;
    };
    if (!req.call(configure)) return Error::last_os();
    QM_TRY_VOID(set);

    std::wstring headers;
    for (const auto& [name, value] : request.headers) headers += utf8_to_wide(fmt::format("{}: {}\r\n", name, value));
    if (!req.call([&](HINTERNET h) {
            return WinHttpSendRequest(h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                      headers.empty() ? 0 : static_cast<DWORD>(-1),
                                      request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
                                      static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0);
        }))
        return Error::last_os();
    if (!req.call([](HINTERNET h) { return WinHttpReceiveResponse(h, nullptr); })) return Error::last_os();

    HttpResponse response;
    DWORD status = 0;
    if (!req.call([&](HINTERNET h) {
            DWORD size = sizeof status;
            return WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                       WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
        }))
        return Error::last_os();
    response.status = static_cast<int>(status);

    std::vector<char> buf(65536);
    for (;;) {
        // Waiting for what is there, then reading just that, counts bytes as they come: a read
        // for a whole buffer may wait (under Wine it does) until the buffer is full.
        DWORD available = 0, got = 0;
        if (!req.call([&](HINTERNET h) { return WinHttpQueryDataAvailable(h, &available); })) return Error::last_os();
        if (available == 0) break;
        DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buf.size()));
        if (!req.call([&](HINTERNET h) { return WinHttpReadData(h, buf.data(), want, &got); })) return Error::last_os();
        if (got == 0) break;
        if (response.body.size() + got > request.max_body) return body_too_long(request.max_body);
        response.body.append(buf.data(), got);
        std::lock_guard lock(s.mutex);
        if (s.abandoned) return Error::os(ERROR_WINHTTP_OPERATION_CANCELLED);
        s.received = response.body.size();
        if (*s.progress) (*s.progress)(s.received);
    }
    return response;
}

class WinHttpClient final : public HttpClient {
public:
    Result<HttpResponse> send(const HttpRequest& request, const std::function<void(uint64_t)>& progress) override {
        QM_TRY_VOID(check_request(request));
        auto shared = std::make_shared<Shared>(request);
        shared->progress = &progress;
        TransferLimits limits(request);
        auto finish = [shared](Result<HttpResponse> r) {
            std::lock_guard lock(shared->mutex);
            if (shared->done) return;
            shared->result.emplace(std::move(r));
            shared->done = true;
            shared->changed.notify_all();
        };
        // What the worker throws (memory, the caller's progress callback) is the request's error.
        spawn_detached(
            [shared, finish] {
                Result<HttpResponse> r = run_request(*shared);
                if (!r) r = in_own_words(std::move(r).error(), shared->request);
                finish(std::move(r));
            },
            [finish](std::string what) { finish(Error(std::move(what))); });

        std::unique_lock lock(shared->mutex);
        for (;;) {
            if (shared->done) return std::move(*shared->result);
            Status within = limits.check(shared->received, std::chrono::steady_clock::now());
            if (!within) {
                shared->abandoned = true;
                // Closing ends a blocked call; a worker between calls sees `abandoned` instead.
                if (shared->in_call && shared->req) shared->req.reset();
                return std::move(within.error());
            }
            auto next = limits.next_check();
            if (next == std::chrono::steady_clock::time_point::max())
                shared->changed.wait(lock);
            else
                shared->changed.wait_until(lock, next);
        }
    }
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<WinHttpClient>(); }

}  // namespace qm
