// UTF-16 units as this machine stores them: the plug-in's "unicode" set is
// in the platform's byte order, so tests that hold its bytes build them here
// and pass on big-endian machines too.
#ifndef QLCS_TESTS_SUPPORT_PLATFORM_UNITS_H
#define QLCS_TESTS_SUPPORT_PLATFORM_UNITS_H

#include <stdint.h>
#include <string.h>

#include <initializer_list>
#include <string>

inline std::string PlatformUnits(std::initializer_list<uint16_t> units)
{
    std::string bytes;
    for (const uint16_t unit : units) {
        char pair[2];
        memcpy(pair, &unit, 2);
        bytes.append(pair, 2);
    }
    return bytes;
}

#endif
