// qlutil: lead-byte tables, one per converter slot, derived from ICU once.
#ifndef QLUTIL_LEAD_BYTES_H
#define QLUTIL_LEAD_BYTES_H

#include <stdint.h>

namespace qlutil {

// Nonzero when byte (0..255) begins a multibyte character of the slot's set.
// The first call for a slot derives its table from ICU and publishes it for
// every thread; later calls are a table lookup.
int IsLeadByteOfSlot(int slot, unsigned byte);

// JIS X 0212 as two 7-bit bytes: every byte 0x21-0x7E begins a character.
inline int IsJisX0212LeadByte(unsigned byte)
{
    return byte >= 0x21 && byte <= 0x7E;
}

} // namespace qlutil

#endif
