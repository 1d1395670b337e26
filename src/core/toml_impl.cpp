// The one translation unit that compiles toml++.
#undef TOML_HEADER_ONLY
#define TOML_HEADER_ONLY 0
#define TOML_IMPLEMENTATION
// Some of the library's internal assertions do not hold for hostile input (a table header
// such as "[(" breaks one, after which the library reports a syntax error anyway). As
// assertions they would abort, as clang's optimiser assumptions they would be undefined
// behaviour: keep both as no-ops so that such input is only an error.
#define TOML_ASSERT(expr) static_assert(true)
#if defined(__clang__)
#define __builtin_assume(...) static_cast<void>(0)
#endif
#include <toml++/toml.h>
