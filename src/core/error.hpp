// Error chains and results. Failures are values: an operation returns Result<T>,
// whose error is a list of messages, outermost context first, root cause last.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace qm {

class Error {
public:
    Error() = default;
    explicit Error(std::string root) { chain_.push_back(std::move(root)); }

    // An operating-system error: "<system message> (os error N)". The code is kept so that
    // callers can tell a missing file from other failures.
    static Error os(int code);
    // The calling thread's last OS error (errno on Linux, GetLastError on Windows).
    static Error last_os();

    // Puts a context text in front of the chain.
    Error& context(std::string text) & {
        chain_.insert(chain_.begin(), std::move(text));
        return *this;
    }
    Error&& context(std::string text) && { return std::move(context(std::move(text))); }

    // The whole chain joined by ": " ("{:#}" in message templates).
    std::string display() const;
    // The outermost message alone ("{}" in message templates).
    const std::string& outer() const;
    const std::string& root() const;
    const std::vector<std::string>& chain() const { return chain_; }

    std::optional<int> os_code() const { return os_code_; }
    // True for "no such file or folder" (ENOENT, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND).
    bool is_not_found() const;

private:
    std::vector<std::string> chain_;
    std::optional<int> os_code_;
};

// The display text of a path: UTF-8, with U+FFFD for anything that is not valid text.
std::string path_display(const std::filesystem::path& p);
// A path from UTF-8 text, independent of the process's code page.
std::filesystem::path path_from_utf8(std::string_view utf8);

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}
    template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Error> &&
                                                !std::is_same_v<std::decay_t<U>, Result>>>
    Result(U&& u) : v_(std::in_place_index<0>, std::forward<U>(u)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    Error& error() & { return std::get<1>(v_); }
    const Error& error() const& { return std::get<1>(v_); }
    Error&& error() && { return std::get<1>(std::move(v_)); }

    T value_or(T other) const& { return ok() ? value() : std::move(other); }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error e) : e_(std::move(e)) {}

    bool ok() const { return !e_.has_value(); }
    explicit operator bool() const { return ok(); }
    Error& error() & { return *e_; }
    const Error& error() const& { return *e_; }
    Error&& error() && { return std::move(*e_); }

private:
    std::optional<Error> e_;
};

using Status = Result<void>;

// Puts `text` in front of the error of `r`, if any.
template <class T>
Result<T> add_context(Result<T> r, std::string_view text) {
    if (!r.ok()) r.error().context(std::string(text));
    return r;
}

// Fills a template such as "reading {}" with the path's display text and puts it in front.
template <class T>
Result<T> add_path_context(Result<T> r, std::string_view templ, const std::filesystem::path& p) {
    if (!r.ok()) r.error().context(fmt::format(fmt::runtime(templ), path_display(p)));
    return r;
}

}  // namespace qm

// Propagates an error out of the current function, otherwise yields the value.
#define QM_TRY(expr)                                         \
    ({                                                       \
        auto qm_try_r_ = (expr);                             \
        if (!qm_try_r_.ok()) return std::move(qm_try_r_).error(); \
        std::move(qm_try_r_).value();                        \
    })
#define QM_TRY_VOID(expr)                                    \
    do {                                                     \
        auto qm_try_r_ = (expr);                             \
        if (!qm_try_r_.ok()) return std::move(qm_try_r_).error(); \
    } while (0)
