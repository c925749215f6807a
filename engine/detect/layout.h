// The byte structure of each set detection reads: which bytes lead a
// double-byte character, which may follow, and how long a character is.
// This is the one narrow place where those ranges are written, so that it
// can later be served by the conversion engine's steppers instead; whether
// a structurally whole character is defined is the cell table's business
// (cell_table.h), not this file's.
#ifndef QLCS_ENGINE_DETECT_LAYOUT_H
#define QLCS_ENGINE_DETECT_LAYOUT_H

#include <stddef.h>
#include <stdint.h>

namespace qlcs_engine {
namespace detect {

enum class Layout : uint8_t {
    SingleByte,
    EucJp,    // A1-FE A1-FE; 8E A1-DF (half-width katakana); 8F A1-FE A1-FE (JIS X 0212)
    ShiftJis, // 81-9F, E0-FC then 40-7E, 80-FC; A1-DF alone (half-width katakana)
    Gbk,      // 81-FE then 40-7E, 80-FE
    Big5,     // 81-FE then 40-7E, A1-FE
    Uhc,      // 81-FE then 41-5A, 61-7A, 81-FE (EUC-KR's A1-FE A1-FE among them)
};

enum class StepKind : uint8_t {
    Whole,     // a character of `length` bytes (not yet checked against the table)
    Malformed, // `length` bytes that begin no character
    CutOff,    // the start of a character that the end of the data cuts off
};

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
