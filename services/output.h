// qlutil: where ConvertString writes: the caller's buffer while the result
// fits, else a buffer of the object's own.
#ifndef QLUTIL_OUTPUT_H
#define QLUTIL_OUTPUT_H

#include "services_object.h"

#include <stddef.h>

namespace qlutil {

// output->length is 32 bits wide.
constexpr size_t kResultLimit = UINT32_MAX;

struct Output {
    unsigned char *start;
    unsigned char *cursor;
    unsigned char *limit;
    bool own; // start is the object's ownBuffer
};

// Makes room for more output: from the caller's buffer into ours (keeping
// what was written), or a larger buffer of ours. The first buffer of ours is
// sized for the worst case of the whole input (maxBytesPerInputByte for each
// input byte), so that a long result is not copied again and again; pages
// that stay unused are never touched. False when no memory is to be had or
// the result would pass kResultLimit.
bool GrowOutput(ServicesObject &object, Output &output, size_t inputLength, size_t maxBytesPerInputByte);

} // namespace qlutil

#endif
