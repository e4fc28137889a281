// SPDX-License-Identifier: MIT
#include "hex.h"

// Converts between hex digits and 32-bit values; parsing sets value only on success, so a rejected
// string leaves it unchanged.
bool parse_hex(std::string_view digits, uint32_t &value)
{
    if (digits.empty())
        return false;
    uint64_t sum = 0;
    for (char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return false;
        sum = sum << 4 | digit;
        // Tested at each digit, so sum stays below 2^36 and cannot overflow, however long the
        // input.
        if (sum > UINT32_MAX)
            return false;
    }
    value = uint32_t(sum);
    return true;
}

HexDigits format_hex(uint32_t value)
{
    HexDigits hex;
    // Fills from the right, lowest four bits first, so 0x6783 becomes 00006783.
    for (int i = 7; i >= 0; --i, value >>= 4)
        hex.text[i] = "0123456789abcdef"[value & 0xf];
    hex.text[8] = '\0';
    return hex;
}
