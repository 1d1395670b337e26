/*
 * Checks that TOML syntax errors come back with a line number, and that an error with no place
 * shows its message and, if there is one, the key path joined with dots in backticks.
 */
#include <gtest/gtest.h>

#include "core/toml_doc.hpp"

namespace qm {
namespace {

TEST(TomlDoc, SyntaxErrorsArePlaced) {
    // The TOML library's own wording; what matters is the place and that nothing is used.
    for (const char* input : {"a = 1\na = 2\n", "[a]\n[a]\n", "x = [1,\n", "x = \"unterminated\n", "= 1\n",
                              "a = 01\n", "a = 1.\n", "a = \"\\q\"\n", "[[a]]\n[a]\n", "a = {b = 1}\na.c = 2\n",
                              "a = 1 b = 2\n", "a = \"\x01\"\n", "[(((\n", "[[(\n", "a = {(\n"}) {
        DocValue root;
        TomlParseError e;
        ASSERT_FALSE(parse_toml_document(input, root, e)) << input;
        EXPECT_TRUE(e.placed()) << input;
        EXPECT_TRUE(e.display().starts_with("TOML parse error at line ")) << input;
    }
    DocValue root;
    TomlParseError e;
    ASSERT_FALSE(parse_toml_document("x = 1\n\ny = [1,\n", root, e));
    EXPECT_EQ(e.line, 3u);
}

TEST(TomlDoc, UnplacedErrorNamesTheKeyPath) {
    TomlParseError e = make_parse_error("x", ReadError{"missing field `a`", std::nullopt, {"cs2", "scripts", "kind"}});
    EXPECT_EQ(e.display(), "missing field `a`\nin `cs2.scripts.kind`\n");
    e = make_parse_error("x", ReadError{"bad", std::nullopt, {}});
    EXPECT_EQ(e.display(), "bad\n");
}

}  // namespace
}  // namespace qm
