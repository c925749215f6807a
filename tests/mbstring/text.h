// Test strings and iterators as the string functions take them.
#ifndef QLCS_TESTS_MBSTRING_TEXT_H
#define QLCS_TESTS_MBSTRING_TEXT_H

#include <qlcs/charset.h>

#include <string.h>

#include <string>
#include <vector>

namespace mbtest {

// Bytes from a string literal, without its terminator.
inline std::vector<unsigned char> Bytes(const std::string &text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// A NUL-terminated copy of the text, for the functions' string arguments.
inline std::vector<unsigned char> CString(const std::string &text)
{
    std::vector<unsigned char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// An iterator at a place in a string.
inline _CSetStrIteratorRec Iterator(unsigned char *string, uint32_t position)
{
    _CSetStrIteratorRec it;
    memset(&it, 0, sizeof it);
    it.string = string;
    it.position = position;
    return it;
}

} // namespace mbtest

#endif
