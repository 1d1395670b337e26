// Builds only as part of the compile checks (CMakeLists.txt): a record whose field list leaves
// out a member, or names one twice, must not compile where it is compared. Without
// QM_CASE_* defined the file is the well-listed control and compiles.
#include <concepts>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/record_fields.hpp"

namespace qm {

struct Probe {
    std::string name;
    int count = 0;
    bool on = false;
};

template <>
struct Fields<Probe> {
    static constexpr std::string_view name = "Probe";
#if defined(QM_CASE_MISSING_MEMBER)
    static constexpr std::tuple list{field("name", &Probe::name), field("count", &Probe::count)};
#elif defined(QM_CASE_LISTED_TWICE)
    static constexpr std::tuple list{field("name", &Probe::name), field("count", &Probe::count),
                                     field("again", &Probe::count)};
#else
    static constexpr std::tuple list{field("name", &Probe::name), field("count", &Probe::count),
                                     field("on", &Probe::on)};
#endif
};

bool probes_equal(const Probe& a, const Probe& b) { return a == b; }

// The list's operator== is found where the standard library compares (from its own namespace),
// and a type of this namespace without a list gains none.
struct Unlisted {
    int n = 0;
};
static_assert(std::equality_comparable<std::vector<std::optional<Probe>>>);
static_assert(!std::equality_comparable<Unlisted>);

}  // namespace qm
