// Searches by character code and the character count. The multibyte walks
// step over whole characters from the start of the string, so a code never
// matches bytes in the middle of a character.
#include <qlcs/mbstring.h>

#include "mbstring/char_width.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace {

// What a search does at each match: stop there, or remember it and go on.
enum class Match { First, Last };

uint32_t CodeOf(const unsigned char *p, unsigned width)
{
    uint32_t code = 0;
    for (unsigned k = 0; k < width; ++k) {
        code = (code << 8) | p[k];
    }
    return code;
}

// The first or the last whole character of s whose code is `code`, or null. A
// last character cut short by the terminator ends the walk unmatched.
unsigned char *FindChar(const _CSetInstance *instance, unsigned char *s, size_t length, uint32_t code, Match match)
{
    unsigned char *found = nullptr;
    for (size_t pos = 0; pos < length;) {
        const unsigned width = CharWidth(instance, s[pos]);
        if (pos + width > length) {
            break;
        }
        if (CodeOf(s + pos, width) == code) {
            found = s + pos;
            if (match == Match::First) {
                break;
            }
        }
        pos += width;
    }
    return found;
}

short Search(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found, Match match)
{
    const _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || s == nullptr || found == nullptr) {
        return QLCS_FAILED;
    }
    *found = nullptr;
    const size_t length = strlen(reinterpret_cast<const char *>(s));
    if (code == 0) {
        *found = s + length;
        return QLCS_OK;
    }
    if (IsSingleByte(instance)) {
        // Only the low eight bits count here: a code such as 0x100 finds the
        // terminator, as the standard functions do.
        char *text = reinterpret_cast<char *>(s);
        const int byte = static_cast<unsigned char>(code);
        *found = reinterpret_cast<unsigned char *>(match == Match::First ? strchr(text, byte) : strrchr(text, byte));
        return QLCS_OK;
    }
    *found = FindChar(instance, s, length, code, match);
    return QLCS_OK;
}

} // namespace

short QLCSStrchr(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found)
{
    return Search(handle, s, code, found, Match::First);
}

short QLCSStrrchr(_CharSet *handle, unsigned char *s, unsigned int code, unsigned char **found)
{
    return Search(handle, s, code, found, Match::Last);
}
