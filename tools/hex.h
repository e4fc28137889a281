// SPDX-License-Identifier: MIT
// Hash values as hex digits: the eight that lines carry, and -s after 0x.
#ifndef CUR_HASH_TOOLS_HEX_H
#define CUR_HASH_TOOLS_HEX_H

#include <cstddef>
#include <cstdint>
#include <string_view>

// Reads hex digits of either case, at least one and any number of leading
// zeros; false for anything else or a value above 0xffffffff.
bool parse_hex(std::string_view digits, uint32_t &value);

// The value as eight lower-case digits, with the terminating NUL.
struct HexDigits {
    char text[9];
};
HexDigits format_hex(uint32_t value);

#endif
