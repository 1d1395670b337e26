/*
 * Checks the value texts TomlWriter builds: strings are quoted, with control characters escaped
 * and invalid bytes replaced by U+FFFD. Floats always have a decimal point and never an exponent.
 * Arrays stay inline up to one item; otherwise each item gets its own line with a trailing comma.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/toml_writer.hpp"

namespace qm {
namespace {

TEST(TomlWriter, ValueTexts) {
    EXPECT_EQ(TomlWriter::str("a\"b\\c\n\t\x01\x7f é"), "\"a\\\"b\\\\c\\n\\t\\u0001\\u007F é\"");
    EXPECT_EQ(TomlWriter::str("bad \xff byte"), "\"bad \xEF\xBF\xBD byte\"");
    EXPECT_EQ(TomlWriter::flt(1.0f), "1.0");
    EXPECT_EQ(TomlWriter::flt(0.3f), "0.3");
    EXPECT_EQ(TomlWriter::flt(-2.0f), "-2.0");
    EXPECT_EQ(TomlWriter::flt(16777216.0f), "16777216.0");
    // Whole numbers that would print with an exponent still end in ".0".
    EXPECT_EQ(TomlWriter::flt(1e16f), "10000000000000000.0");
    EXPECT_EQ(TomlWriter::flt(-1.5e17f), "-150000000000000000.0");
    // The digits are the float's shortest form padded with zeros, not its exact binary value.
    EXPECT_EQ(TomlWriter::flt(3.4e38f), "340000000000000000000000000000000000000.0");
    EXPECT_EQ(TomlWriter::flt(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(TomlWriter::flt(std::numeric_limits<float>::quiet_NaN()), "nan");
    EXPECT_EQ(TomlWriter::array({}), "[]");
    EXPECT_EQ(TomlWriter::array({"1"}), "[1]");
    EXPECT_EQ(TomlWriter::array({"1", "2"}), "[\n    1,\n    2,\n]");
}

}  // namespace
}  // namespace qm
