// qlutil: which ICU converter stands behind each CharSetId.
#ifndef QLUTIL_CHARSET_TABLE_H
#define QLUTIL_CHARSET_TABLE_H

#include <qlcs/services.h>

#include <stdint.h>

namespace qlutil {

// One byte <-> code point pair that ICU's table for a set lacks although the
// set defines it; applied in the conversion callbacks, so it costs nothing on
// the common path.
struct BytePatch {
    uint8_t byte;
    uint16_t codePoint;
};

// A code point that the set writes one way: onto a cell that it reads as
// another code point (U+301C WAVE DASH onto Shift-JIS 81 60, which reads as
// U+FF5E, as every peer writes it), or onto a cell that ICU's table reads
// as this code point but never writes. Applied where ICU has no mapping of
// its own, in the conversion callbacks and in the tables alike; reading is
// left as it is.
struct OneWayCell {
    uint32_t codePoint;
    uint8_t length; // 1-3
    uint8_t bytes[3];
};

// One row of the converter table. A row is a "slot": every LMBCS
// optimisation group has a row of its own, all under CharSetId 50, and names
// its group (the CharSetId of the code page it optimises for, as the plug-in
// stores it in lmbcsGroup) beside its converter.
struct CharSetRow {
    uint32_t charSetId;
    const char *icuName;
    uint32_t lmbcsGroup; // LMBCS rows only; 0 elsewhere
    // ICU's IBM PC code pages (and its IBM Shift-JIS) swap the controls 0x1A, 0x1C and 0x7F
    // (0x1A <-> U+001C, 0x1C <-> U+007F, 0x7F <-> U+001A). Every other
    // converter, and the text these sets carry, keeps them as themselves;
    // the adapter undoes the swap around ICU.
    bool rotatedControls;
    const BytePatch *patches;
    uint8_t patchCount;
    const OneWayCell *oneWay;
    uint8_t oneWayCount;
};

// Number of rows; slots are 0 .. kSlotCount-1.
constexpr int kSlotCount = 59;
const CharSetRow &RowAt(int slot);

// The slot of charSetId for conversions, or -1 when the id is unknown.
// For LMBCS the slot depends on the group (a CharSetId itself); group 51
// (Unicode), which has no ICU group converter, and any group without an
// LMBCS converter use LMBCS's default group 1. An id of LmbcsTargetId names
// its group's slot whatever lmbcsGroup holds.
int SlotOf(uint32_t charSetId, uint32_t lmbcsGroup);

// The slot of the LMBCS converter of a group, or -1 when the group has none.
int LmbcsSlotOf(uint32_t lmbcsGroup);

// The object's target when it writes LMBCS in a group of its own, apart from
// the group of an LMBCS source in lmbcsGroup: an id of the services' own,
// above every CharSetId, that is only ever stored as the selected target.
uint32_t LmbcsTargetId(int lmbcsSlot);
bool IsLmbcsTargetId(uint32_t charSetId);

} // namespace qlutil

#endif
