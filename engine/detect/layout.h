// The byte structure of each set detection reads: which bytes lead a
// double-byte character, which may follow, and how long a character is, as
// the engine's steppers (engine/steppers.h) say; whether a structurally
// whole character is defined is the cell table's business (cell_table.h).
#ifndef QLCS_ENGINE_DETECT_LAYOUT_H
#define QLCS_ENGINE_DETECT_LAYOUT_H

#include "engine/steppers.h"

#include <stddef.h>
#include <stdint.h>

namespace qlcs_engine {
namespace detect {

enum class Layout : uint8_t {
    SingleByte,
    EucJp,    // with half-width katakana (code set 2) and JIS X 0212 (code set 3)
    ShiftJis, // with one-byte half-width katakana
    Gbk,      // as the Windows code page reads it
    Big5,     // as the Windows code page reads it
    Uhc,      // Unified Hangul, EUC-KR among it
};

using qlcs_engine::StepKind; // Whole, Malformed, CutOff

struct CellStep {
    StepKind kind;
    uint8_t length;
};

// The character at p[0, n), n > 0. Bytes below 0x80 are one character in
// every layout.
CellStep StepAt(Layout layout, const uint8_t *p, size_t n);

// Whether `trail` may follow `lead` in a two-byte character (for EUC-JP's
// 8F, the second and third bytes both take A1-FE).
bool IsLead(Layout layout, unsigned lead);
bool IsTrail(Layout layout, unsigned lead, unsigned trail);

// A byte 80-FF that is a character by itself in the layout.
bool IsSingleHigh(Layout layout, unsigned byte);

} // namespace detect
} // namespace qlcs_engine

#endif // QLCS_ENGINE_DETECT_LAYOUT_H
