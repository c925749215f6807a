// The 7-bit sets with shifts (ISO-2022-KR, ISO-2022-CN, HZ) read into
// UTF-8 without ICU's per-call frame: a small state machine for their
// shifts and designations, and the double-byte cells of each designated
// set, read from the set's own ICU converter once (every cell in the state
// that designates it, so that they are the cells ICU reads there). Only
// what the machine knows for certain is read here: an ordinary character
// of the current state, a shift, a designation it holds. Anything else
// (an escape it does not know, a cell the tables do not answer for, a
// byte the state does not allow, a sequence cut off at the end of a piece)
// is left to ICU's converter at that byte, which places and handles it.
//
// ICU's converter and the machine hand the state to each other: before
// ICU takes a byte, its converter is reset and given the bytes that put it
// in the machine's state (Prefix); after it, the machine asks a copy of
// ICU's converter which state it is in (StateOf).
#ifndef QLCS_ENGINE_ICU_STATEFUL_H
#define QLCS_ENGINE_ICU_STATEFUL_H

#include "single_byte.h"

#include <unicode/ucnv.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace qlcs_engine {
namespace stateful {

enum class Kind : uint8_t { Kr, Cn, Hz };

// The double-byte sets a state may designate.
enum Plane : int8_t {
    kNoPlane = -1,
    kMain = 0,       // KS X 1001 (ISO-2022-KR), GB 2312 (ISO-2022-CN, HZ)
    kCnsPlane1 = 1,  // CNS 11643 plane 1 (ISO-2022-CN, G1)
    kCnsPlane2 = 2,  // CNS 11643 plane 2 (ISO-2022-CN, G2: one character after ESC N)
    kPlanes = 3,
};

constexpr size_t kCells = 94 * 94; // first and second byte 0x21-0x7E

struct Tables {
    Kind kind;
    // Each plane's cells as UTF-8, four bytes a cell: up to three bytes and
    // their number last (0: a cell left to ICU; and every cell of a plane
    // the set does not have).
    const uint8_t (*cells[kPlanes])[4];
    // The same as ICU's converter reads them (0: none), for the state probe.
    const uint16_t *codePoints[kPlanes];
    // Each byte below 0x80 unshifted (but for SO, SI, ESC and HZ's "~") as
    // UTF-8, as the cells; and whether each reads as itself (ISO-2022-KR's
    // converter reads 0x5C as U+20A9).
    uint8_t ascii[128][4];
    bool asciiIsAscii;
};

// Where the reading stands between bytes.
struct Machine {
    bool shifted = false;     // after SO (HZ: after ~{): pairs of the set in G1
    int8_t g1 = kNoPlane;     // the set designated to G1
    int8_t g2 = kNoPlane;     // ISO-2022-CN: the set designated to G2
    // No character since the last shift (HZ: since ~{ or ~}): ICU reads a
    // shift back, or an escape, there as a fault.
    bool empty = false;
};

// The tables of ICU's converter `name` when it is such a set, or null.
// `swapsControls`: the engine reads the converter's U+001C, U+007F and
// U+001A as 0x1A, 0x1C and 0x7F (the cells say what the engine reads; the
// code points, what ICU's converter does).
const Tables *For(const char *name, bool swapsControls);

// The state at the start of the input.
Machine Initial(const Tables &tables);

// Reads src[0, n) into UTF-8 at out (room for 3 bytes a byte and one more)
// from the state `machine`, which it moves on, up to a byte it leaves to
// ICU.
single_byte::Run Read(const Tables &tables, Machine *machine, const uint8_t *src, size_t n, uint8_t *out);

// The byte that starts every escape: ESC, or HZ's "~".
inline uint8_t EscapeByte(const Tables &tables) { return tables.kind == Kind::Hz ? '~' : 0x1B; }

// The bytes that put a converter of the set, just reset, in `machine`'s state.
std::string Prefix(const Tables &tables, const Machine &machine);

// The state ICU's converter `converter` (holding no bytes) is in, asked of
// copies of it; false when the copies' answers do not say.
bool StateOf(const Tables &tables, const UConverter *converter, Machine *machine);

// Writing UTF-8 as ISO-2022-KR, ISO-2022-CN or HZ: each BMP code point's pair in each
// plane as ICU's converter writes it, and a machine that writes the shifts
// and designations where ICU writes them. What it does not know (a code
// point no plane has, the controls ICU does not write, UTF-8 that is not
// well formed) is left to ICU's converter, handed the state the same way.
struct WriteTables {
    Kind kind;
    // By code point: the pair (first byte high) ICU writes it as in each
    // plane; 0: none. kCnsPlane1 also holds the pair of a code point that
    // GB 2312 has too, which ICU writes while CNS 11643 plane 1 is in G1.
    const uint16_t *pairs[kPlanes];
    // A character that only that plane has, to put ICU's writer in a state.
    UChar only[kPlanes];
    // ISO-2022-KR: the code points written as one byte unshifted (0x100 |
    // the byte; 0: none), as the engine gives them to ICU's converter.
    const uint16_t *single;
};

// What the writing stands on.
struct Writer {
    bool started = false; // something written (HZ: its first ASCII is preceded by "~}"; ISO-2022-KR: the header)
    bool shifted = false; // after SO (HZ: after ~{)
    int8_t g1 = kNoPlane;
    int8_t g2 = kNoPlane;
};

// The writing tables of ICU's converter `name` when it is such a set, or
// null. `swapsControls`: the engine gives the converter WrittenControl(c)
// to write c.
const WriteTables *WritingFor(const char *name, bool swapsControls);

// Writes UTF-8 src[0, n) at out (room for three bytes a byte and 16 more)
// from `writer`'s state, which it moves on, up to a character it leaves to
// ICU.
single_byte::Run Write(const WriteTables &tables, Writer *writer, const uint8_t *src, size_t n, uint8_t *out);

// The text that puts ICU's writer, just reset, in `writer`'s state (what it
// writes is dropped).
std::u16string WriterPrefix(const WriteTables &tables, const Writer &writer);

// The state ICU's writer `converter` is in, asked of copies of it.
bool WriterStateOf(const WriteTables &tables, const UConverter *converter, Writer *writer);

} // namespace stateful
} // namespace qlcs_engine

#endif // QLCS_ENGINE_ICU_STATEFUL_H
