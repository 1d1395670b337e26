/*
 * Builds snapshot folder names as a stamp, a dash and a sanitised label, with "-n" for n from 2,
 * and tells whether a name has that shape. sanitize_snapshot_label feeds snapshot_folder_name, and
 * is_snapshot_folder_name checks the stamp's digits, then accepts the rest as a bare label or as a
 * label plus a count.
 */
#include "folder_names.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/text.hpp"

namespace qm {

namespace {

constexpr const char* kStampFormat = "%Y%m%d-%H%M%S";
// Eight date digits, a dash and six time digits: 15 characters before the label's dash.
constexpr size_t kStamp = 8 + 1 + 6;
constexpr size_t kMostLabelChars = 40;

// Whether a label is one sanitize_snapshot_label makes.
bool is_sanitized_label(std::string_view label) {
    // Sanitising can leave nothing, as it does for "!!!", so an empty label counts.
    if (label.empty()) return true;
    if (label.front() == '-') return false;
    size_t chars = 0;
    for (size_t i = 0; i < label.size(); ++chars) {
        char32_t c = next_code_point(label, i);
        if (c != U'-' && c != U'_' && !is_alphanumeric(c)) return false;
    }
    // A "-" at the end only where the cut to the most characters left it.
    return chars < kMostLabelChars ? label.back() != '-' : chars == kMostLabelChars;
}

}  // namespace

std::string sanitize_snapshot_label(std::string_view label) {
    std::string mapped;
    for (size_t i = 0; i < label.size();) {
        char32_t c = next_code_point(label, i);
        if (c == U'_' || is_alphanumeric(c))
            append_utf8(mapped, c);
        else
            mapped += '-';
    }
    // Trimming comes after mapping, so " hi!" becomes "-hi-" and then "hi".
    std::string_view s = mapped;
    while (!s.empty() && s.front() == '-') s.remove_prefix(1);
    while (!s.empty() && s.back() == '-') s.remove_suffix(1);
    std::string out;
    size_t chars = 0;
    // Counts code points, not bytes, and the cut can end on a "-".
    for (size_t i = 0; i < s.size() && chars < kMostLabelChars; ++chars) append_utf8(out, next_code_point(s, i));
    return out;
}

std::string snapshot_folder_name(const LocalDateTime& created, std::string_view label, uint64_t n) {
    std::string base = fmt::format("{}-{}", format_local(created, kStampFormat), sanitize_snapshot_label(label));
    return n == 1 ? base : fmt::format("{}-{}", base, n);
}

bool is_snapshot_folder_name(std::string_view name) {
    auto digits = [](std::string_view d) {
        return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (name.size() < kStamp + 1 || !digits(name.substr(0, 8)) || name[8] != '-' || !digits(name.substr(9, 6)) ||
        name[kStamp] != '-')
        return false;
    std::string_view rest = name.substr(kStamp + 1);
    if (is_sanitized_label(rest)) return true;
    size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos) return false;
    std::string_view n = rest.substr(dash + 1);
    // The count is 2 or more, has no leading zero, and has at most 20 digits, the length of the
    // largest uint64_t.
    return !n.empty() && n.size() <= 20 && n.front() != '0' && digits(n) && (n.size() > 1 || n.front() >= '2') &&
           is_sanitized_label(rest.substr(0, dash));
}

}  // namespace qm
