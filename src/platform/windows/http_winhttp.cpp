// WinHTTP behind HttpClient. One session per request: requests come from job threads and
// are few, so nothing is gained by sharing a session.
#include <windows.h>
#include <winhttp.h>

#include <fmt/format.h>

#include "core/text.hpp"
#include "platform/http.hpp"

#ifndef WINHTTP_OPTION_DECOMPRESSION
#define WINHTTP_OPTION_DECOMPRESSION 118
#endif
#ifndef WINHTTP_DECOMPRESSION_FLAG_ALL
#define WINHTTP_DECOMPRESSION_FLAG_ALL 0x00000003
#endif

namespace qm {
namespace {

struct Handle {
    HINTERNET h = nullptr;
    explicit Handle(HINTERNET v) : h(v) {}
    ~Handle() {
        if (h) WinHttpCloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    explicit operator bool() const { return h != nullptr; }
};

int clamp_ms(std::chrono::milliseconds ms) {
    if (ms.count() <= 0) return 1;  // 0 would mean "no limit"
    return ms.count() > INT32_MAX ? INT32_MAX : static_cast<int>(ms.count());
}

// WinHTTP's time-outs apply to one step each (resolve, connect, send, the wait for the
// headers, every read), so before each step they are set to what is left of the total limit
// and the stall limit; between steps the elapsed time is checked as well.
class Deadline {
public:
    explicit Deadline(const HttpRequest& r)
        : started_(std::chrono::steady_clock::now()), total_(r.total_timeout), stall_(r.stall_timeout),
          connect_(r.connect_timeout) {}

    // Sets the limits for the next step on `h`; the error when the total is already spent.
    Status arm(HINTERNET h, bool connecting) {
        QM_TRY_VOID(check());
        std::optional<std::chrono::milliseconds> step = stall_;
        stall_bound_ = stall_.has_value();
        if (total_) {
            auto left = *total_ - elapsed();
            if (!step || left < *step) {
                step = left;
                stall_bound_ = false;
            }
        }
        int step_ms = step ? clamp_ms(*step) : 0;  // 0: no limit
        int connect_ms = clamp_ms(step ? std::min(connect_, *step) : connect_);
        if (!WinHttpSetTimeouts(h, connect_ms, connect_ms, step_ms, step_ms)) return Error::last_os();
        if (!connecting && step_ms) {
            // The wait for the headers has a limit of its own.
            DWORD v = static_cast<DWORD>(step_ms);
            WinHttpSetOption(h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &v, sizeof v);
        }
        return {};
    }

    Status check() const {
        if (total_ && elapsed() >= *total_) return Error::os(ERROR_WINHTTP_TIMEOUT);
        return {};
    }

    // A failed step's error: the stall when that limit was the one that ran out. Wine reports
    // a socket time-out (WSAETIMEDOUT) where Windows reports WinHTTP's own.
    Error failed(Error e) const {
        constexpr int kSocketTimeout = 10060;
        if (e.os_code() != ERROR_WINHTTP_TIMEOUT && e.os_code() != kSocketTimeout) return e;
        if (stall_bound_) return stall_error(*stall_);
        return Error::os(ERROR_WINHTTP_TIMEOUT);
    }

private:
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    }

    std::chrono::steady_clock::time_point started_;
    std::optional<std::chrono::milliseconds> total_, stall_;
    std::chrono::milliseconds connect_;
    bool stall_bound_ = false;  // the stall limit, not the total, bounds the current step
};

class WinHttpClient final : public HttpClient {
public:
    Result<HttpResponse> send(const HttpRequest& request, const std::function<void(uint64_t)>& progress) override {
        QM_TRY_VOID(check_request(request));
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

        Deadline deadline(request);
        Handle session(WinHttpOpen(utf8_to_wide(request.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) return Error::last_os();
        QM_TRY_VOID(deadline.arm(session.h, true));
        DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
        // Older systems lack the option; the server then sends the body plain.
        WinHttpSetOption(session.h, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);

        Handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
        if (!connection) return Error::last_os();
        std::wstring verb = utf8_to_wide(request.method);
        Handle req(WinHttpOpenRequest(connection.h, verb.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
        if (!req) return Error::last_os();
        if (!request.follow_redirects) {
            DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
            if (!WinHttpSetOption(req.h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never)) return Error::last_os();
        }

        std::wstring headers;
        for (const auto& [name, value] : request.headers) headers += utf8_to_wide(fmt::format("{}: {}\r\n", name, value));
        QM_TRY_VOID(deadline.arm(req.h, false));
        BOOL ok = WinHttpSendRequest(req.h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                     headers.empty() ? 0 : static_cast<DWORD>(-1),
                                     request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
                                     static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0);
        if (!ok) return deadline.failed(Error::last_os());
        QM_TRY_VOID(deadline.arm(req.h, false));
        if (!WinHttpReceiveResponse(req.h, nullptr)) return deadline.failed(Error::last_os());
        QM_TRY_VOID(deadline.check());

        HttpResponse response;
        DWORD status = 0, size = sizeof status;
        if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                 &status, &size, WINHTTP_NO_HEADER_INDEX))
            return Error::last_os();
        response.status = static_cast<int>(status);

        char buf[65536];
        for (;;) {
            DWORD got = 0;
            QM_TRY_VOID(deadline.arm(req.h, false));
            if (!WinHttpReadData(req.h, buf, sizeof buf, &got)) return deadline.failed(Error::last_os());
            if (got == 0) break;
            if (response.body.size() + got > request.max_body) return body_too_long(request.max_body);
            response.body.append(buf, got);
            if (progress) progress(response.body.size());
        }
        QM_TRY_VOID(deadline.check());
        return response;
    }
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<WinHttpClient>(); }

}  // namespace qm
