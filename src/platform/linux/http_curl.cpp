// libcurl behind HttpClient. One easy handle per request: requests come from job threads,
// and a handle is not shared between threads.
#include <curl/curl.h>

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "platform/http.hpp"

namespace qm {
namespace {

// The codes curl_net_failure knows by number.
static_assert(CURLE_COULDNT_RESOLVE_HOST == 6 && CURLE_COULDNT_CONNECT == 7 && CURLE_OPERATION_TIMEDOUT == 28);
static_assert(CURLE_SSL_CONNECT_ERROR == 35 && CURLE_SSL_CERTPROBLEM == 58 && CURLE_SSL_CIPHER == 59 &&
              CURLE_PEER_FAILED_VERIFICATION == 60 && CURLE_SSL_CACERT_BADFILE == 77 && CURLE_SSL_ISSUER_ERROR == 83 &&
              CURLE_SSL_INVALIDCERTSTATUS == 91);
static_assert(CURLE_WEIRD_SERVER_REPLY == 8 && CURLE_GOT_NOTHING == 52 && CURLE_SEND_ERROR == 55 &&
              CURLE_RECV_ERROR == 56);

// libcurl's global setup runs once per process, whichever job thread sends first.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Holds what on_body needs across calls: where the body goes, its size limit, the progress
// callback, and whether the limit was hit.
struct Transfer {
    HttpResponse* response;
    uint64_t max_body;
    const std::function<void(uint64_t)>* progress;
    bool too_long = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // A chunk that would take the body past max_body is refused whole: with max_body 1000 and 990
    // bytes held, a 20-byte chunk stops the transfer and none of it is kept.
    if (t->response->body.size() + n > t->max_body) {
        t->too_long = true;
        return 0;  // makes curl stop with CURLE_WRITE_ERROR
    }
    t->response->body.append(data, n);
    // The progress callback gets the body's total size so far, not the chunk's size.
    if (*t->progress) (*t->progress)(t->response->body.size());
    return n;
}

// The easy handle runs in a multi handle of its own so that this thread wakes at least
// every 100 ms (and exactly at a limit) to hold the total limit and the rate floor in every
// phase; curl's own checks run once a second at best.
struct Multi {
    CURLM* m;
    CURL* h;
    // Owns the multi handle but not the easy one, which only leaves the multi handle on
    // destruction.
    Multi(CURLM* multi, CURL* easy) : m(multi), h(easy) { curl_multi_add_handle(m, h); }
    ~Multi() {
        curl_multi_remove_handle(m, h);
        curl_multi_cleanup(m);
    }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;
};

class CurlClient final : public HttpClient {
public:
    Result<HttpResponse> send(const HttpRequest& request, const std::function<void(uint64_t)>& progress) override {
        QM_TRY_VOID(check_request(request));
        global_init();
        // Declared before the header guard and Multi, so it is destroyed after them: the multi
        // handle lets go of the easy handle and the header list is freed before the easy handle is
        // cleaned up.
        std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
        if (!curl) return Error("couldn't start an HTTP request");
        CURL* h = curl.get();

        HttpResponse response;
        Transfer transfer{&response, request.max_body, &progress};
        char errbuf[CURL_ERROR_SIZE] = {};

        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
        // Curl raises no signals, which a process sending from several job threads needs.
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
        curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // An empty string asks for every content encoding curl supports, and curl decodes the body
        // before on_body sees it.
        curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count()));
        // curl_off_t is signed, so a limit of INT64_MAX or more is left to on_body alone.
        if (request.max_body < static_cast<uint64_t>(INT64_MAX))
            curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

        struct curl_slist* headers = nullptr;
        for (const auto& [name, value] : request.headers)
            headers = curl_slist_append(headers, fmt::format("{}: {}", name, value).c_str());
        // The list must outlive the transfer, so it is freed only when send returns.
        std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_guard(headers, curl_slist_free_all);
        if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

        if (request.method == "POST") {
            curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        } else if (request.method != "GET") {
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }

        CURLM* m = curl_multi_init();
        if (!m) return Error("couldn't start an HTTP request");
        Multi multi(m, h);
        TransferLimits limits(request);
        CURLcode rc = CURLE_OK;
        for (;;) {
            int running = 0;
            if (CURLMcode mc = curl_multi_perform(m, &running); mc != CURLM_OK)
                return Error(fmt::format("{} (curl multi error {})", curl_multi_strerror(mc), static_cast<int>(mc)));
            if (running == 0) {
                int left = 0;
                // The multi handle holds only this one easy handle, so its done message carries
                // the transfer's result.
                while (CURLMsg* msg = curl_multi_info_read(m, &left))
                    if (msg->msg == CURLMSG_DONE) rc = msg->data.result;
                break;
            }
            auto now = std::chrono::steady_clock::now();
            // A broken limit returns at once; Multi's destructor then takes the easy handle out of
            // the unfinished transfer.
            QM_TRY_VOID(limits.check(response.body.size(), now));
            auto until = std::min(limits.next_check(), now + std::chrono::milliseconds(100));
            // A check 30.2 ms away gives a 31 ms wait, and one already due gives the 1 ms floor
            // below.
            auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            curl_multi_poll(m, nullptr, 0, static_cast<int>(std::max<int64_t>(wait, 1)), nullptr);
        }
        // Either on_body refused a chunk or curl saw a declared size above
        // CURLOPT_MAXFILESIZE_LARGE; both report the same error.
        if (transfer.too_long || rc == CURLE_FILESIZE_EXCEEDED) return body_too_long(request.max_body);
        if (rc != CURLE_OK) {
            const std::string code = fmt::format("curl error {}", static_cast<int>(rc));
            // Network failures that curl_net_failure knows become errors naming the host; any
            // other code falls back to curl's own text.
            if (std::optional<NetFailure> kind = curl_net_failure(rc))
                return net_failure_error(*kind, url_host(request.url), code);
            std::string text = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
            return Error(fmt::format("{} ({})", text, code));
        }
        long status = 0;
        // The status is the last response's, after any followed redirects.
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        response.status = static_cast<int>(status);
        return response;
    }
};

}  // namespace

std::shared_ptr<HttpClient> make_http_client() { return std::make_shared<CurlClient>(); }

}  // namespace qm
