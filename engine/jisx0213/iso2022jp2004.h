// ISO-2022-JP-2004: JIS X 0213 in 7 bits, the set of each character named
// by an escape sequence, read and written by a state machine of our own
// over the EUC-JIS-2004 converter's tables (ICU's ISO-2022 converter opens
// its sets from a list of its own and takes no table of ours).
//
// Read: ESC ( B ASCII, ESC ( J JIS X 0201 Roman, ESC ( I half-width
// katakana, ESC $ @ and ESC $ B JIS X 0208 (its cells of the first plane),
// ESC $ ( O and ESC $ ( Q the first plane, ESC $ ( P the second; ESC & @
// (which announces an edition) changes nothing. Bytes below 0x21 and 0x7F
// are themselves whatever the set. Written as glibc's ISO-2022-JP-3 writes:
// a character in the current set stays in it, else the first set that has
// it of ASCII, Roman, katakana, JIS X 0208, the first plane (ESC $ ( Q for
// the cells the 2004 edition added, ESC $ ( O for the rest) and the second
// plane; a line end and the end of the text in ASCII. ESC, SO and SI are
// not written as text, as a reader would take them for shifts.
//
// Both keep ICU's calling conventions (ucnv_toUnicode, ucnv_fromUnicode),
// so that the ICU route converts through them as through any converter.
#ifndef QLCS_ENGINE_JISX0213_ISO2022JP2004_H
#define QLCS_ENGINE_JISX0213_ISO2022JP2004_H

#include "icu/single_byte.h"

#include <unicode/utypes.h>

#include <stddef.h>
#include <stdint.h>

namespace qlcs_engine {
namespace jisx0213 {

struct Iso2022Tables;

// The tables, built from the converters at first use; null when they cannot
// be (the compiled-in converters missing).
const Iso2022Tables *Iso2022JpTables();

enum class G0 : uint8_t { Ascii, Roman, Katakana, Jis0208, Plane1, Plane1Added, Plane2 };

class Iso2022JpReader {
public:
    explicit Iso2022JpReader(const Iso2022Tables &tables) : tables_(tables) {}

    // As ucnv_toUnicode: *source and *target advanced; a fault stops the
    // call with U_ILLEGAL_CHAR_FOUND (bytes not of the form),
    // U_INVALID_CHAR_FOUND (a cell without a character) or
    // U_TRUNCATED_CHAR_FOUND (cut off by the end, with `flush`), its bytes
    // taken and kept for InvalidBytes. `offsets` (or null) gets each unit's
    // character's offset from the call's start, -1 for one begun before it.
    void ToUnicode(UChar **target, const UChar *targetLimit, const char **source, const char *sourceLimit,
                   int32_t *offsets, bool flush, UErrorCode *status);
    int32_t Pending() const { return int32_t(pendingLength_); }
    void InvalidBytes(char *bytes, int8_t *length) const;
    void Reset();

    // Reads src[0, n) straight into UTF-8 at out (room for 3 bytes a byte
    // and one more), in and out of the sets it designates, up to anything
    // but an ordinary character or a known escape sequence (and nothing
    // while bytes are held): ToUnicode takes it from there, in the same
    // state.
    single_byte::Run ReadRun(const uint8_t *src, size_t n, uint8_t *out);

private:
    const Iso2022Tables &tables_;
    G0 set_ = G0::Ascii;
    uint8_t pending_[8] = {};
    size_t pendingLength_ = 0;
    uint8_t invalid_[8] = {};
    size_t invalidLength_ = 0;
};

class Iso2022JpWriter {
public:
    explicit Iso2022JpWriter(const Iso2022Tables &tables) : tables_(tables) {}

    // As ucnv_fromUnicode (without offsets): a code point none of the sets
    // has stops the call with U_INVALID_CHAR_FOUND, a lone surrogate with
    // U_ILLEGAL_CHAR_FOUND, its units taken and kept for InvalidUnits. A
    // code point that may begin a cell of two, or a lead surrogate, at the
    // end of the text is held for the next call; `flush` writes it and
    // returns to ASCII.
    void FromUnicode(char **target, const char *targetLimit, const UChar **source, const UChar *sourceLimit, bool flush,
                     UErrorCode *status);
    void InvalidUnits(UChar *units, int8_t *length) const;
    int32_t Pending() const { return (held_ != 0 ? 1 : 0) + (heldLead_ != 0 ? 1 : 0); }
    void Reset();

    // The most bytes one UTF-16 unit can give (an escape and a cell).
    static constexpr int8_t kMostBytes = 6;

private:
    // The bytes of one character (its escape first, when the set changes)
    // into `out`, and the set after it; false when no set has it.
    bool Bytes(uint32_t first, uint32_t second, uint8_t *out, size_t *length, G0 *after) const;

    const Iso2022Tables &tables_;
    G0 set_ = G0::Ascii;
    uint32_t held_ = 0; // a code point waiting for the next, or 0
    UChar heldLead_ = 0;
    UChar invalid_[2] = {};
    size_t invalidLength_ = 0;
};

} // namespace jisx0213
} // namespace qlcs_engine

#endif // QLCS_ENGINE_JISX0213_ISO2022JP2004_H
