// The Japanese converters' own entry points inside the library, for string
// mapping: bounded by a length instead of a terminator, reading an input
// they never write, and telling how far they wrote.
#ifndef QLCS_JAPANESE_CONVERT_H
#define QLCS_JAPANESE_CONVERT_H

#include <qlcs/charset.h>
#include <qlcs/services.h>

#include <stddef.h>

namespace japanese {

// The EUC-JP text at `text`: its bytes before the first NUL, or all `length`
// of them. *needsWidening tells whether a 0x8E stands among them, the only
// byte that widening ever changes.
size_t EucTextLength(const unsigned char *text, size_t length, bool *needsWidening);

// Widens the half-width katakana of string[0, length) in place, string[length]
// being its terminator; returns the new length (the terminator moves there).
size_t WidenHalfKana(unsigned char *string, size_t length);

// The same widening of from[0, length) (no NUL in it) written to `to`, which
// has room for length + 1 bytes and receives the terminator; returns the new
// length. One pass that copies and widens.
size_t WidenHalfKanaInto(unsigned char *to, const unsigned char *from, size_t length);

// EUC-JP text[0, length) (already widened, no NUL in it) to Shift-JIS into
// result->buffer, capacity result->length, filling the record as _euc2shift
// does. With clearForServices the output from the write position on is
// cleared before the first JIS X 0212 character goes to the services, which
// then find it as they would in a buffer cleared before the call. *written
// receives the bytes the converter itself wrote, terminator included.
short EucToSjis(tag_TPYAPIServices *services, _CSetMapOut *result, const unsigned char *text, size_t length,
                const unsigned char *widthTable, bool clearForServices, size_t *written);

} // namespace japanese

#endif
