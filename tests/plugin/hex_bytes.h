// Byte strings written and shown as hexadecimal in tests: "8e b6 8e de".
#ifndef QLCS_TESTS_PLUGIN_HEX_BYTES_H
#define QLCS_TESTS_PLUGIN_HEX_BYTES_H

#include <stdio.h>

#include <string>
#include <vector>

namespace hex_bytes {

using Bytes = std::vector<unsigned char>;

// "8e b1 41" or "8eb141" -> bytes.
inline Bytes Hex(const std::string &text)
{
    Bytes bytes;
    std::string digits;
    for (char c : text) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

inline std::string ToHex(const unsigned char *bytes, size_t count)
{
    std::string text;
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        snprintf(digits, sizeof digits, i ? " %02x" : "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

inline std::string ToHex(const Bytes &bytes)
{
    return ToHex(bytes.data(), bytes.size());
}

} // namespace hex_bytes

#endif
