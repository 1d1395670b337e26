// The cloud library: its records and payloads, the API client (one JSON POST per action)
// and the saved login. The pages that use them are cloud_page.hpp and login_page.hpp.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "core/error.hpp"
#include "core/job.hpp"
#include "core/record_fields.hpp"
#include "platform/http.hpp"

namespace qm {

// ---- Records ---------------------------------------------------------------------------

// Each record is followed by its field list: the wire names in declared order (the order of
// a record's array form). Reading, the saved login's text and equality come from these lists.
struct User {
    uint64_t id = 0;
    std::string username;
};
template <>
struct Fields<User> {
    static constexpr std::string_view name = "User";
    static constexpr std::tuple list{required("id", &User::id), required("username", &User::username)};
};

struct Session {
    std::string token;
    User user;
    int64_t expires_at = 0;  // Unix seconds
};
template <>
struct Fields<Session> {
    static constexpr std::string_view name = "Session";
    static constexpr std::tuple list{
        required("token", &Session::token),
        required("user", &Session::user),
        required("expires_at", &Session::expires_at),
    };
};

// A listed config. Fields that are not required may be left out; `author` and `preview` may
// also be null.
struct ConfigSummary {
    uint64_t id = 0;
    std::string kind;  // wire text; any text is kept
    std::string name;
    std::string description;
    uint64_t size = 0;
    bool is_public = false;  // "public"
    uint64_t downloads = 0;
    std::optional<std::string> author;
    int64_t updated_at = 0;
    std::optional<nlohmann::json> preview;
};
template <>
struct Fields<ConfigSummary> {
    static constexpr std::string_view name = "ConfigSummary";
    static constexpr std::tuple list{
        required("id", &ConfigSummary::id),
        required("kind", &ConfigSummary::kind),
        required("name", &ConfigSummary::name),
        field("description", &ConfigSummary::description),
        required("size", &ConfigSummary::size),
        required("public", &ConfigSummary::is_public),
        required("downloads", &ConfigSummary::downloads),
        field("author", &ConfigSummary::author),
        required("updated_at", &ConfigSummary::updated_at),
        field("preview", &ConfigSummary::preview),
    };
};

struct ConfigFull {
    ConfigSummary summary;
    nlohmann::json payload;
};

enum class ConfigKind : uint8_t { Crosshair, Binds, Scripts, Snapshot };
inline constexpr ConfigKind kConfigKinds[] = {ConfigKind::Crosshair, ConfigKind::Binds, ConfigKind::Scripts,
                                              ConfigKind::Snapshot};

// Exact, case-sensitive match of the wire texts.
std::optional<ConfigKind> parse_config_kind(std::string_view text);
std::string_view kind_wire(ConfigKind kind);
std::string_view kind_label(ConfigKind kind);
// The label of a listed config's kind text; "?" when it names no kind.
std::string_view kind_label(std::string_view kind_text);

// Readers of a JSON value: an object (members that are not fields skipped) or an array
// with one value per field in declared order. Errors describe the mismatch.
Result<User> read_user(const nlohmann::json& v);
Result<Session> read_session(const nlohmann::json& v);
Result<ConfigSummary> read_config_summary(const nlohmann::json& v);
Result<ConfigFull> read_config_full(const nlohmann::json& v);
Result<std::vector<ConfigSummary>> read_config_list(const nlohmann::json& v);

// Parses reply or saved-login text (discarded when it is not JSON; an error when it nests
// deeper than kMaxJsonDepth, found before anything is built). `duplicate` gets the
// first record field given twice in one record object: the top level, its "user" and
// "config" objects and the entries of its "configs" list. Everything else, "payload" and
// "preview" included, is the sender's own and may repeat keys (the last one is kept).
Result<nlohmann::json> parse_record_json(std::string_view text, std::optional<std::string>& duplicate);

// Compact JSON of a session: "token", "user" {"id", "username"}, "expires_at", in that order.
std::string session_to_json(const Session& s);
// Parses the text and reads a Session; trailing white space allowed.
Result<Session> session_from_json(std::string_view text);

// {"files": {name: Base64 of the content}}.
nlohmann::json build_payload(const std::map<std::string, std::string>& files);
// The files of a payload; "config has no files", "bad file data for {}", or "bad file name {}: {}"
// for a name Windows cannot hold (a device name such as con.cfg, a character such as "?", a
// trailing dot or space) or one that differs from another only in letter case.
Result<std::map<std::string, std::string>> payload_files(const nlohmann::json& payload);
// The "code" text of a config's preview, when it has one.
std::optional<std::string> preview_code(const ConfigSummary& c);

// ---- API client ------------------------------------------------------------------------

using HttpFactory = std::function<std::shared_ptr<HttpClient>()>;

inline constexpr std::chrono::seconds kApiTimeout{25};
inline constexpr uint64_t kApiMaxBody = 16u << 20;

struct ApiClient {
    std::string api_url;               // trimmed
    std::optional<std::string> token;  // the session token; never logged or shown
    HttpFactory http;                  // a new client per call
    // One limit for the whole call; tests shorten it.
    std::chrono::milliseconds timeout = kApiTimeout;
};

ApiClient new_api_client(std::string_view url, std::optional<std::string> token, HttpFactory http);

// Where an online page's jobs go, taken afresh from the settings and the sign-in state for
// each call: the address as set (the client trims it), the session's token, a new HTTPS
// client per call, and the window's repaint that every finished job asks for.
struct OnlineLink {
    std::string api_url;
    std::optional<std::string> token;
    HttpFactory http;
    Repaint repaint;

    ApiClient client() const { return new_api_client(api_url, token, http); }
};

struct ApiError {
    enum class Kind : uint8_t { Unreachable, Server };
    Kind kind = Kind::Server;
    std::string message;       // the client's text (Unreachable) or the server's message
    uint16_t http_status = 0;  // Server only
    bool foreign_reply = false;  // Server: the reply was not the API's (a proxy's page, a wrong address)

    static ApiError unreachable(std::string text) { return {Kind::Unreachable, std::move(text), 0}; }
    static ApiError server(std::string text, uint16_t status) { return {Kind::Server, std::move(text), status}; }
    static ApiError foreign(std::string text, uint16_t status) { return {Kind::Server, std::move(text), status, true}; }
    bool is_session_rejected() const { return kind == Kind::Server && http_status == 401; }
    // The server could not serve at all: not reached, not asked (its address refused before
    // sending), failing (5xx), or something else answering in its place. A refusal by a
    // working server (a wrong password) is not this.
    bool server_unavailable() const {
        return kind == Kind::Unreachable || foreign_reply || http_status >= 500 || (kind == Kind::Server && http_status == 0);
    }
    // What the user sees.
    std::string display() const;
};

template <class T>
using ApiResult = std::variant<T, ApiError>;
struct Unit {};

enum class BrowseSort : uint8_t { Newest, MostUsed };
std::string_view sort_wire(BrowseSort s);

// A reply of more values than this is refused before anything is built: no record comes near
// it, and building millions of small values would hold a core for seconds.
inline constexpr size_t kMaxRecordValues = 200'000;

// Why the address may not be used, before anything is sent: an https address, or plain
// http to this computer only (anything else would carry the password and token in clear).
std::optional<std::string> check_api_url(std::string_view url);
// The request exactly as sent: POST, headers, compact JSON body with sorted members.
HttpRequest build_api_request(const ApiClient& client, const nlohmann::json& request);
// One exchange; the whole reply object when "ok" is true.
ApiResult<nlohmann::json> api_call(const ApiClient& client, const nlohmann::json& request);

ApiResult<Session> api_login(const ApiClient& c, std::string_view username, std::string_view password, bool remember);
ApiResult<Session> api_register(const ApiClient& c, std::string_view username, std::string_view password,
                                bool remember);
ApiResult<User> api_me(const ApiClient& c);
ApiResult<Unit> api_logout(const ApiClient& c);
ApiResult<std::vector<ConfigSummary>> api_mine(const ApiClient& c);
struct BrowseResult {
    std::vector<ConfigSummary> configs;
    bool more = false;
};
ApiResult<BrowseResult> api_browse(const ApiClient& c, std::string_view search, std::optional<ConfigKind> kind,
                                   BrowseSort sort, uint32_t page);
ApiResult<ConfigFull> api_get(const ApiClient& c, uint64_t id);
ApiResult<ConfigSummary> api_update(const ApiClient& c, uint64_t id, bool is_public);
ApiResult<Unit> api_delete(const ApiClient& c, uint64_t id);
ApiResult<ConfigSummary> api_upload(const ApiClient& c, ConfigKind kind, std::string_view name,
                                    std::string_view description, bool is_public, const nlohmann::json& payload);

// ---- Saved login -----------------------------------------------------------------------

std::filesystem::path session_path();
// The saved login when it decrypts, reads and has not expired at `now_unix`; every failure is none.
std::optional<Session> load_session(int64_t now_unix);
std::optional<Session> load_session();
Status save_session(const Session& s);
void delete_session();

}  // namespace qm
