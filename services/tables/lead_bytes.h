// qlutil: the lead bytes of each converter slot, asked of ICU once.
#ifndef QLUTIL_LEAD_BYTES_H
#define QLUTIL_LEAD_BYTES_H

#include <stdint.h>

namespace qlutil {

struct LeadBytes;

// Nonzero when byte (0..255) begins a multibyte character of the slot's set:
// a lookup in the slot's published lead bytes (tables.h).
int IsLeadByteOfSlot(int slot, unsigned byte);

// Asks ICU which bytes of the slot's set begin a multibyte character: a
// byte is a lead byte when ICU, given that byte alone, consumes it, writes
// nothing and keeps it pending. A set ICU cannot open has none.
void ProbeLeadBytes(int slot, LeadBytes &leadBytes);

// JIS X 0212 as two 7-bit bytes: every byte 0x21-0x7E begins a character.
inline int IsJisX0212LeadByte(unsigned byte)
{
    return byte >= 0x21 && byte <= 0x7E;
}

} // namespace qlutil

#endif
