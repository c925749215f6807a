// qlutil: the controls that ICU's IBM PC tables move, the patches of bytes
// that ICU's tables lack, and the cells written one way.
#ifndef QLUTIL_PC_CONTROLS_H
#define QLUTIL_PC_CONTROLS_H

#include "charset_table.h"

namespace qlutil {

// ICU's IBM PC tables read 0x1A as U+001C, 0x1C as U+007F and 0x7F as
// U+001A. kPcToIcu turns a byte meaning its own code point into the byte ICU
// reads as that code point; kIcuToPc undoes it on ICU's output.
struct ByteMap {
    unsigned char to[256];
};

constexpr ByteMap BuildControlMap(bool toIcu)
{
    ByteMap map{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        map.to[byte] = static_cast<unsigned char>(byte);
    }
    if (toIcu) {
        map.to[0x1A] = 0x7F;
        map.to[0x1C] = 0x1A;
        map.to[0x7F] = 0x1C;
    } else {
        map.to[0x1A] = 0x1C;
        map.to[0x1C] = 0x7F;
        map.to[0x7F] = 0x1A;
    }
    return map;
}

constexpr ByteMap kPcToIcu = BuildControlMap(true);
constexpr ByteMap kIcuToPc = BuildControlMap(false);

inline const BytePatch *FindPatchByByte(const CharSetRow &row, unsigned char byte)
{
    for (uint8_t i = 0; i < row.patchCount; ++i) {
        if (row.patches[i].byte == byte) {
            return &row.patches[i];
        }
    }
    return nullptr;
}

inline const BytePatch *FindPatchByCodePoint(const CharSetRow &row, uint32_t codePoint)
{
    for (uint8_t i = 0; i < row.patchCount; ++i) {
        if (row.patches[i].codePoint == codePoint) {
            return &row.patches[i];
        }
    }
    return nullptr;
}

inline const OneWayCell *FindOneWayCell(const CharSetRow &row, uint32_t codePoint)
{
    for (uint8_t i = 0; i < row.oneWayCount; ++i) {
        if (row.oneWay[i].codePoint == codePoint) {
            return &row.oneWay[i];
        }
    }
    return nullptr;
}

} // namespace qlutil

#endif
