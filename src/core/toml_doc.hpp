// The TOML 1.1.0 front end: text to a document tree with source positions, and the
// placed display of a reading error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/doc_reader.hpp"

namespace qm {

// A reading error of a TOML document: the message, and the place of the offending value.
struct TomlParseError {
    std::string message;
    std::string plain;   // the message in a user's words, when the reader gave them (ReadError::plain)
    std::string source;  // the document text, for the display
    // Either a placed error (line and column from 1, caret count) or the key path.
    size_t line = 0;
    size_t column = 0;
    size_t carets = 0;
    std::vector<std::string> keys;

    bool placed() const { return line != 0; }
    // The whole display, each line ended by a line feed.
    std::string display() const;
};

// Parses TOML 1.1.0 text into a document tree with byte spans. Beyond what the TOML
// library takes, rejects hexadecimal floats and '+' or non-ASCII characters in bare keys.
// On failure fills `error` with the placed syntax error.
bool parse_toml_document(std::string_view text, DocValue& root, TomlParseError& error);

// Turns a record error into the placed display form.
TomlParseError make_parse_error(std::string_view text, ReadError err);

}  // namespace qm
