// The byte structure of each set detection reads: which bytes lead a
// double-byte character, which may follow, and how long a character is, as
// the byte rules' steppers (byterules/steppers.h) say; whether a
// structurally whole character is defined is the cell table's business
// (cell_table.h).
#ifndef QLCS_ENGINE_DETECT_LAYOUT_H
#define QLCS_ENGINE_DETECT_LAYOUT_H

#include "byterules/steppers.h"

#include <stddef.h>
#include <stdint.h>

namespace qlcs_engine {
namespace detect {

// The layouts detection reads: SingleByte, EucJp (with half-width katakana
// and JIS X 0212), ShiftJis, Gbk and Big5 (as the Windows code pages read
// them) and Ksc (Unified Hangul, EUC-KR among it).
using Layout = qlcs_byterules::Layout;
using qlcs_byterules::Step;
using qlcs_byterules::StepKind;

// The character at p[0, n), n > 0. Bytes below 0x80 are one character in
// every layout; a byte from 0x80 up that leads nothing and is no character
// alone (0x80 and 0xFF in the double-byte sets) is malformed.
Step StepAt(Layout layout, const uint8_t *p, size_t n);

// Whether `trail` may follow `lead` in a two-byte character (for EUC-JP's
// 8F, the second and third bytes both take A1-FE).
bool IsLead(Layout layout, unsigned lead);
bool IsTrail(Layout layout, unsigned lead, unsigned trail);

// A byte 80-FF that is a character by itself in the layout.
bool IsSingleHigh(Layout layout, unsigned byte);

} // namespace detect
} // namespace qlcs_engine

#endif // QLCS_ENGINE_DETECT_LAYOUT_H
