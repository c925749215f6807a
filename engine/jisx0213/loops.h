// EUC-JIS-2004 and Shift_JIS-2004 between themselves and UTF-8 without
// ICU's per-call frame: tables read from the compiled-in converters once
// (every byte, pair and EUC triple to its UTF-8, two code points for the
// cells that hold two; every code point and pair of code points back to its
// bytes), and loops that convert runs of the characters they answer for.
// Anything else (bytes without a character, a code point the set lacks,
// UTF-8 that is not well formed, a code point that may begin a cell of two
// whose next is not in the piece) is left to ICU's converter at that byte,
// which places and handles it.
#ifndef QLCS_ENGINE_JISX0213_LOOPS_H
#define QLCS_ENGINE_JISX0213_LOOPS_H

#include "icu/single_byte.h"

#include <stddef.h>
#include <stdint.h>

namespace qlcs_engine {
namespace jisx0213 {

struct LoopTables;

// The tables of the compiled-in converter `converter` ("qlcs-euc-jis-2004",
// "qlcs-shift-jis-2004"), built at first use and kept; null for any other.
const LoopTables *LoopTablesFor(const char *converter);

// Reads src[0, n) into UTF-8 at out (room for 3 bytes a byte and one more)
// up to bytes the tables do not answer for.
single_byte::Run Read(const LoopTables &tables, const uint8_t *src, size_t n, uint8_t *out);

// Writes UTF-8 src[0, n) as the set's bytes at out (room for 3 bytes a
// byte) up to a character the tables do not answer for.
single_byte::Run Write(const LoopTables &tables, const uint8_t *src, size_t n, uint8_t *out);

} // namespace jisx0213
} // namespace qlcs_engine

#endif // QLCS_ENGINE_JISX0213_LOOPS_H
