// WinHTTP behind HttpClient. One session per request: requests come from job threads and
// are few, so nothing is gained by sharing a session.
#include <windows.h>
#include <winhttp.h>

#include <fmt/format.h>

#include "core/text.hpp"
#include "net/http.hpp"

#ifndef WINHTTP_OPTION_DECOMPRESSION
// Defined only when the Windows headers lack the decompression option, so the code still builds
// against them.
#define WINHTTP_OPTION_DECOMPRESSION 118
#endif
#ifndef WINHTTP_DECOMPRESSION_FLAG_ALL
#define WINHTTP_DECOMPRESSION_FLAG_ALL 0x00000003
#endif

namespace qm {
namespace {

// Owns one WinHTTP handle and closes it when destroyed, and it cannot be copied. In send, the
// request, connection and session handles are destroyed in reverse order, so each child closes
// before its parent on every return path.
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

// Fits a duration into the int WinHTTP takes. Zero or negative becomes 0, which WinHTTP treats as
// no limit, and anything above INT32_MAX is capped. For example, the default 15000 ms stays 15000.
int clamp_ms(std::chrono::milliseconds ms) {
    if (ms.count() <= 0) return 0;
    return ms.count() > INT32_MAX ? INT32_MAX : static_cast<int>(ms.count());
}

class WinHttpClient final : public HttpClient {
public:
    Result<HttpResponse> send(const HttpRequest& request, const std::function<void(uint64_t)>& progress) override {
        std::wstring url = utf8_to_wide(request.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        // A length of -1 makes WinHttpCrackUrl point into url instead of copying, so host and path
        // below are built from those pointers and lengths while url is alive.
        parts.dwSchemeLength = static_cast<DWORD>(-1);
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
            return Error::last_os().context(fmt::format("invalid address {}", request.url));
        std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
        // The query string is appended, so "/a?b=1" reaches the server whole.
        if (parts.lpszExtraInfo) path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (path.empty()) path = L"/";
        // Any scheme other than https opens a plain connection.
        bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

        // Taken before the session opens, so total_timeout also covers setup, sending and waiting
        // for headers.
        auto started = std::chrono::steady_clock::now();
        Handle session(WinHttpOpen(utf8_to_wide(request.user_agent).c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (!session) return Error::last_os();
        int connect_ms = clamp_ms(request.connect_timeout);
        int io_ms = request.total_timeout ? clamp_ms(*request.total_timeout) : 0;  // 0: no limit
        // Name resolution and connect get connect_ms, while send and receive get io_ms, so with no
        // total_timeout a read can wait without limit.
        if (!WinHttpSetTimeouts(session.h, connect_ms, connect_ms, io_ms, io_ms)) return Error::last_os();
        DWORD decompress = WINHTTP_DECOMPRESSION_FLAG_ALL;
        // Older systems lack the option; the server then sends the body plain.
        WinHttpSetOption(session.h, WINHTTP_OPTION_DECOMPRESSION, &decompress, sizeof decompress);

        // nPort comes from the cracked URL, which gives the scheme's default port when the address
        // names none.
        Handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
        if (!connection) return Error::last_os();
        std::wstring verb = utf8_to_wide(request.method);
        Handle req(WinHttpOpenRequest(connection.h, verb.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, secure ? WINHTTP_FLAG_SECURE : 0));
        if (!req) return Error::last_os();

        std::wstring headers;
        for (const auto& [name, value] : request.headers) headers += utf8_to_wide(fmt::format("{}: {}\r\n", name, value));
        // A header length of -1 means the string is NUL-terminated. The body size is passed as
        // both the first chunk and the total length, so the whole body goes in this one call. The
        // const_cast is needed because the API takes a non-const pointer.
        BOOL ok = WinHttpSendRequest(req.h, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                     headers.empty() ? 0 : static_cast<DWORD>(-1),
                                     request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data()),
                                     static_cast<DWORD>(request.body.size()), static_cast<DWORD>(request.body.size()), 0);
        if (!ok || !WinHttpReceiveResponse(req.h, nullptr)) return Error::last_os();

        HttpResponse response;
        DWORD status = 0, size = sizeof status;
        // The status is read as a number, so any status, error or redirect, is returned as a reply
        // and not as a failure.
        if (!WinHttpQueryHeaders(req.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                                 &status, &size, WINHTTP_NO_HEADER_INDEX))
            return Error::last_os();
        response.status = static_cast<int>(status);

        char buf[65536];
        for (;;) {
            DWORD got = 0;
            if (!WinHttpReadData(req.h, buf, sizeof buf, &got)) return Error::last_os();
            // A read of zero bytes marks the end of the body.
            if (got == 0) break;
            // Checked before appending, so the body never exceeds max_body. With the default of 16
            // MiB, a reply one byte longer fails.
            if (response.body.size() + got > request.max_body)
                return Error(fmt::format("the reply is longer than {} bytes", request.max_body));
            response.body.append(buf, got);
            if (progress) progress(response.body.size());
            // The total limit is checked only between reads, so a single stalled read is bounded
            // by the receive timeout set above.
            if (request.total_timeout && std::chrono::steady_clock::now() - started > *request.total_timeout)
                return Error::os(ERROR_WINHTTP_TIMEOUT);
        }
        return response;
    }
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<WinHttpClient>(); }

}  // namespace qm
