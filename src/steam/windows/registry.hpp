// Reading registry values the way Steam discovery needs them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qm::steam_detail {

// A text value (REG_SZ, REG_EXPAND_SZ or REG_MULTI_SZ) as UTF-8, without its trailing NULs
// and with environment references left as they are; none for a missing key or value or
// another type.
std::optional<std::string> read_registry_text(HKEY root, const wchar_t* subkey, const wchar_t* value);
// A REG_DWORD (or REG_DWORD_BIG_ENDIAN) value; none for any other type or size.
std::optional<uint32_t> read_registry_dword(HKEY root, const wchar_t* subkey, const wchar_t* value);

}  // namespace qm::steam_detail
