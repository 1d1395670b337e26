// Every reader of outside JSON refuses deep nesting before building anything.
#include <gtest/gtest.h>

#include <functional>

#include "core/json_depth.hpp"
#include "online/online.hpp"
#include "scripts/scripts.hpp"
#include "servers/server_picker.hpp"
#include "snapshots/meta.hpp"
#include "update/update_manifest.hpp"

namespace qm {
namespace {

// Builds depth opening brackets followed by as many closing ones, which is a valid array nested
// depth levels deep; nested(2) is "[[]]".
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonDepth, EveryOutsideReaderRefusesDeepNesting) {
    // Deep enough to overflow the stack when built, copied or freed.
    const std::string deep = nested(200000);
    // Each case wraps the deep text inside the JSON shape its reader expects, so the depth check
    // is reached inside a member and not only at the top.
    struct Case {
        const char* reader;
        std::function<std::string(const std::string&)> read;  // the error, or "" when accepted
    };
    // Turns a result into its error's display text, or into an empty string when the reader
    // accepted the input.
    auto text_of = [](const auto& r) { return r ? std::string() : r.error().display(); };
    const Case cases[] = {
        {"saved login", [&](const std::string& v) { return text_of(session_from_json(R"({"token":)" + v + "}")); }},
        {"update manifest",
         [&](const std::string& v) { return text_of(parse_manifest(R"({"version":"1","notes":)" + v + "}")); }},
        {"relay list",
         [&](const std::string& v) { return text_of(parse_relay_list(R"({"revision":1,"pops":{"x":{"geo":)" + v + "}}}")); }},
        {"script payload", [&](const std::string& v) { return text_of(scripts_from_json_text(v)); }},
        {"snapshot.json",
         [&](const std::string& v) {
             // The snapshot reader's result carries no error text here, so only its refusal is
             // recorded.
             return parse_snapshot_meta(R"({"extra":)" + v + "}") ? std::string() : std::string("refused");
         }},
    };
    for (const Case& c : cases) {
        const std::string error = c.read(deep);
        EXPECT_NE(error, "") << c.reader;
        // Every reader except the snapshot reader must report the shared 64-level limit in its
        // message.
        if (std::string(c.reader) != "snapshot.json") {
            EXPECT_NE(error.find("JSON nested deeper than 64 levels"), std::string::npos) << c.reader << ": " << error;
        }
    }
    // The snapshot reader skips unknown members, so 64 levels under one is still fine there.
    EXPECT_TRUE(parse_snapshot_meta(R"({"name":"n","game_id":"cs2","source_account_id":1,"source_label":"l",)"
                                    R"("created":"2025-03-01T13:05:12Z","files":1,"automatic":false,"x":)" +
                                    nested(63) + "}"));
    // nested(63) inside the top-level object makes 64 levels in all and is accepted; nested(64)
    // makes 65 and is refused.
    EXPECT_FALSE(parse_snapshot_meta(R"({"name":"n","game_id":"cs2","source_account_id":1,"source_label":"l",)"
                                     R"("created":"2025-03-01T13:05:12Z","files":1,"automatic":false,"x":)" +
                                     nested(64) + "}"));
}

}  // namespace
}  // namespace qm
