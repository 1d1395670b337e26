// A pass over JSON text that builds nothing: it reports where objects and arrays open and
// close and each member name, in document order, in time linear in the text. Readers use it
// for what the built value no longer shows (a member given twice). The library's callback
// parser would report the same while building, but it looks through the parent container
// after every value it closes: quadratic in the number of members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm {

class JsonStructure : public nlohmann::json_sax<nlohmann::json> {
public:
    // At most this many values (objects, arrays and scalars) before the walk stops with
    // too_many_values(): building a value costs far more per value than this walk.
    explicit JsonStructure(std::size_t value_limit = SIZE_MAX) : value_limit_(value_limit) {}

    // Walks the text; false when it is not JSON or holds more values than the limit.
    bool scan(std::string_view text) { return nlohmann::json::sax_parse(text.begin(), text.end(), this); }
    bool too_many_values() const { return values_ > value_limit_; }

    // The library's events (it checks for them by name, so they are public).
    bool null() override { return counted(); }
    bool boolean(bool) override { return counted(); }
    bool number_integer(number_integer_t) override { return counted(); }
    bool number_unsigned(number_unsigned_t) override { return counted(); }
    bool number_float(number_float_t, const string_t&) override { return counted(); }
    bool string(string_t&) override { return counted(); }
    bool binary(binary_t&) override { return counted(); }
    bool start_object(std::size_t) override {
        opened(true);
        return counted();
    }
    bool key(string_t& name) override {
        member(name);
        return true;
    }
    bool end_object() override {
        closed();
        return true;
    }
    bool start_array(std::size_t) override {
        opened(false);
        return counted();
    }
    bool end_array() override {
        closed();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

protected:
    virtual void opened(bool object) = 0;
    virtual void closed() = 0;
    virtual void member(const std::string& name) = 0;

private:
    bool counted() { return ++values_ <= value_limit_; }

    std::size_t value_limit_;
    std::size_t values_ = 0;
};

}  // namespace qm
