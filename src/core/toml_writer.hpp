// Writing TOML in the layout of the program's files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Tables separated by one empty line, "key = value" lines.
class TomlWriter {
public:
    // Starts a table with its whole header line, such as "[vibrance]" or "[[games]]".
    void header(std::string_view line);
    void key(std::string_view name, std::string_view value_text);

    void key_str(std::string_view name, std::string_view v) { key(name, str(v)); }
    void key_bool(std::string_view name, bool v) { key(name, v ? "true" : "false"); }
    void key_int(std::string_view name, int64_t v);
    void key_uint(std::string_view name, uint64_t v);
    void key_float(std::string_view name, float v);
    void key_str_list(std::string_view name, const std::vector<std::string>& v);
    template <size_t N>
    void key_bytes(std::string_view name, const std::array<uint8_t, N>& v) {
        std::vector<std::string> elems;
        for (uint8_t b : v) elems.push_back(std::to_string(b));
        key(name, array(elems));
    }

    // A TOML basic string; invalid UTF-8 becomes U+FFFD so that the file always reads back.
    static std::string str(std::string_view v);
    static std::string flt(float v);
    // One line for zero or one element, else one element per line indented by four blanks.
    static std::string array(const std::vector<std::string>& elems);

    const std::optional<std::string>& error() const { return error_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    std::optional<std::string> error_;
};

}  // namespace qm
