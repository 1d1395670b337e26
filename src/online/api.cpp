// The cloud API: one POST of a JSON object per action, a JSON object back whose "ok" says
// whether the action succeeded.
#include <fmt/format.h>

#include "core/text.hpp"
#include "online/online.hpp"

namespace qm {

using nlohmann::json;

std::string ApiError::display() const {
    if (kind == Kind::Unreachable) return fmt::format("can't reach the Quellmark server ({})", message);
    return message;
}

std::string_view sort_wire(BrowseSort s) { return s == BrowseSort::Newest ? "new" : "popular"; }

ApiClient new_api_client(std::string_view url, std::optional<std::string> token, HttpFactory http) {
    return ApiClient{std::string(trim(url)), std::move(token), std::move(http)};
}

std::optional<std::string> check_api_url(std::string_view url) {
    if (url.size() >= 8 && ascii_iequals(url.substr(0, 8), "https://")) return std::nullopt;
    if (is_loopback_http_url(url)) return std::nullopt;
    if (url.size() >= 7 && ascii_iequals(url.substr(0, 7), "http://"))
        return "refusing plain http to a server other than this computer - use an https:// address";
    return "the server address must start with https://";
}

HttpRequest build_api_request(const ApiClient& client, const json& request) {
    HttpRequest r;
    r.method = "POST";
    r.url = client.api_url;
    r.headers.emplace_back("Content-Type", "application/json");
    if (client.token) {
        r.headers.emplace_back("Authorization", "Bearer " + *client.token);
        r.headers.emplace_back("X-Auth-Token", *client.token);
    }
    // nlohmann's object keeps its members sorted by name; dump() is compact.
    r.body = request.dump(-1, ' ', false, json::error_handler_t::replace);
    r.connect_timeout = client.timeout;
    r.total_timeout = client.timeout;
    r.max_body = kApiMaxBody;
    // The password and the token go to this address only.
    r.follow_redirects = false;
    return r;
}

ApiResult<json> api_call(const ApiClient& client, const json& request) {
    if (client.api_url.empty()) return ApiError::unreachable("no server address is set");
    std::shared_ptr<HttpClient> http = client.http ? client.http() : nullptr;
    if (!http) return ApiError::unreachable("no HTTPS client");
    if (auto refused = check_api_url(client.api_url)) return ApiError::server(*refused, 0);
    HttpRequest built = build_api_request(client, request);
    if (auto bad = check_request(built); !bad) return ApiError::server(bad.error().display(), 0);
    auto reply = http->send(built);
    if (!reply) return ApiError::unreachable(reply.error().display());
    const auto status = static_cast<uint16_t>(reply->status);
    if (status >= 300 && status <= 399)
        return ApiError::foreign(
            fmt::format("unexpected redirect from server (HTTP {}) - check the server URL", status), status);
    // A reply that is not the API's. With these statuses it comes from a gateway in front of
    // the server, which is down or restarting: the address is right, the server is away.
    const bool gateway_says_down = is_server_away_status(status);
    auto not_the_api = [&](std::string text) {
        if (gateway_says_down) text = server_away_text("Quellmark server", status);
        return ApiError::foreign(std::move(text), status);
    };
    if (!is_valid_utf8(reply->body))
        return gateway_says_down ? not_the_api("") : ApiError::unreachable("reply body is not valid UTF-8");
    std::optional<std::string> duplicate;
    auto parsed = parse_record_json(reply->body, duplicate);
    if (!parsed) return not_the_api("unexpected reply from server: " + parsed.error().display());
    json& v = *parsed;
    if (v.is_discarded())
        return not_the_api(fmt::format("unexpected reply from server (HTTP {}) - check the server URL", status));
    // The API always answers with an object whose "ok" is true or false; anything else came
    // from something in its place (a proxy, another site at that address).
    const auto ok = v.is_object() ? v.find("ok") : v.end();
    const bool api_shaped = v.is_object() && ok != v.end() && ok->is_boolean();
    if (api_shaped && ok->get<bool>()) {
        // The reader would only see the last of a field given twice.
        if (duplicate)
            return ApiError::foreign(fmt::format("unexpected reply from server: duplicate field `{}`", *duplicate), 200);
        return v;
    }
    std::string text = "request failed";
    if (v.is_object())
        if (auto err = v.find("error"); err != v.end() && err->is_string()) text = err->get<std::string>();
    return api_shaped ? ApiError::server(std::move(text), status) : not_the_api(std::move(text));
}

namespace {

const json& member(const json& reply, const char* name) {
    static const json null_value;
    auto it = reply.find(name);
    return it == reply.end() ? null_value : *it;
}

// The call's error, or what `read` makes of the reply object; a reply that does not read
// is the server's fault whatever its status was.
template <class T, class F>
ApiResult<T> read_reply(const ApiResult<json>& reply, F read) {
    if (auto* e = std::get_if<ApiError>(&reply)) return *e;
    Result<T> r = read(std::get<json>(reply));
    if (!r) return ApiError::foreign("unexpected reply from server: " + r.error().display(), 200);
    return std::move(*r);
}

template <class T>
ApiResult<T> read_member(const ApiResult<json>& reply, const char* name, Result<T> (*read)(const json&)) {
    return read_reply<T>(reply, [&](const json& v) { return read(member(v, name)); });
}

ApiResult<Session> session_from_reply(const ApiResult<json>& reply) {
    ApiResult<Session> s = read_reply<Session>(reply, [](const json& v) {
        // Read in the order token, user, expires_at; the first failure is the result.
        json obj = json::object();
        for (const char* m : {"token", "user", "expires_at"}) obj[m] = member(v, m);
        return read_session(obj);
    });
    // The token goes into a header of every later call, where these can never stand.
    if (auto* session = std::get_if<Session>(&s);
        session && session->token.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        return ApiError::server("the server sent an unusable session token", 200);
    return s;
}

ApiResult<Unit> no_result(const ApiResult<json>& reply) {
    if (auto* e = std::get_if<ApiError>(&reply)) return *e;
    return Unit{};
}

json credentials(const char* action, std::string_view user, std::string_view password, bool remember) {
    return json{{"action", action},
                {"username", std::string(user)},
                {"password", std::string(password)},
                {"remember", remember}};
}

}  // namespace

ApiResult<Session> api_login(const ApiClient& c, std::string_view username, std::string_view password, bool remember) {
    return session_from_reply(api_call(c, credentials("login", username, password, remember)));
}

ApiResult<Session> api_register(const ApiClient& c, std::string_view username, std::string_view password,
                                bool remember) {
    return session_from_reply(api_call(c, credentials("register", username, password, remember)));
}

ApiResult<User> api_me(const ApiClient& c) { return read_member<User>(api_call(c, {{"action", "me"}}), "user", read_user); }

ApiResult<Unit> api_logout(const ApiClient& c) { return no_result(api_call(c, {{"action", "logout"}})); }

ApiResult<std::vector<ConfigSummary>> api_mine(const ApiClient& c) {
    return read_member<std::vector<ConfigSummary>>(api_call(c, {{"action", "mine"}}), "configs", read_config_list);
}

ApiResult<BrowseResult> api_browse(const ApiClient& c, std::string_view search, std::optional<ConfigKind> kind,
                                   BrowseSort sort, uint32_t page) {
    json req{{"action", "browse"}, {"page", page}, {"sort", std::string(sort_wire(sort))}};
    const std::string_view q = trim(search);
    if (!q.empty()) req["q"] = std::string(q);
    if (kind) req["kind"] = std::string(kind_wire(*kind));
    return read_reply<BrowseResult>(api_call(c, req), [](const json& v) -> Result<BrowseResult> {
        auto configs = QM_TRY(read_config_list(member(v, "configs")));
        const json& more = member(v, "more");
        return BrowseResult{std::move(configs), more.is_boolean() && more.get<bool>()};
    });
}

ApiResult<ConfigFull> api_get(const ApiClient& c, uint64_t id) {
    return read_reply<ConfigFull>(api_call(c, {{"action", "get"}, {"id", id}}), [](const json& v) -> Result<ConfigFull> {
        const json& config = member(v, "config");
        if (!config.is_object()) return Error("invalid type for `config`: expected a map");
        return read_config_full(config);
    });
}

ApiResult<ConfigSummary> api_update(const ApiClient& c, uint64_t id, bool is_public) {
    return read_member<ConfigSummary>(api_call(c, {{"action", "update"}, {"id", id}, {"public", is_public}}),
                                      "config", read_config_summary);
}

ApiResult<Unit> api_delete(const ApiClient& c, uint64_t id) {
    return no_result(api_call(c, {{"action", "delete"}, {"id", id}}));
}

ApiResult<ConfigSummary> api_upload(const ApiClient& c, ConfigKind kind, std::string_view name,
                                    std::string_view description, bool is_public, const json& payload) {
    json req{{"action", "upload"},
             {"kind", std::string(kind_wire(kind))},
             {"name", std::string(name)},
             {"description", std::string(description)},
             {"public", is_public},
             {"payload", payload}};
    return read_member<ConfigSummary>(api_call(c, req), "config", read_config_summary);
}

}  // namespace qm
