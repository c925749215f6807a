// qlutil: growing the output into the object's own buffer.
#include "output.h"

#include <stdlib.h>
#include <string.h>

namespace qlutil {
namespace {

constexpr size_t kOwnBufferMin = 4096;

} // namespace

bool GrowOutput(ServicesObject &object, Output &output, size_t inputLength, size_t maxBytesPerInputByte)
{
    // Taken as an offset because the buffer may move below; the cursor is rebuilt from it at the
    // end.
    const size_t used = static_cast<size_t>(output.cursor - output.start);
    const size_t capacity = static_cast<size_t>(output.limit - output.start);
    if (capacity >= kResultLimit) {
        return false;
    }
    // Compared before doubling so the product cannot pass the limit; the 16 lets a capacity of 0
    // grow.
    size_t wanted = capacity > (kResultLimit - 16) / 2 ? kResultLimit : capacity * 2 + 16;
    if (!output.own) {
        // Divides first to avoid overflow, so maxBytesPerInputByte must not be 0. 1000 input bytes
        // at 3 each give 3048, which the minimum then raises to 4096.
        const size_t worstCase = inputLength > (kResultLimit - 16) / maxBytesPerInputByte
                                     ? kResultLimit
                                     : (inputLength + 16) * maxBytesPerInputByte;
        if (wanted < worstCase) {
            wanted = worstCase;
        }
    }
    if (wanted < kOwnBufferMin) {
        wanted = kOwnBufferMin;
    }
    // A buffer left from an earlier growth is reused whole, without allocating.
    if (!output.own && object.ownCapacity >= wanted) {
        if (used) {
            memcpy(object.ownBuffer, output.start, used);
        }
    } else if (output.own) {
        // On failure the old block stays valid and still belongs to the object.
        void *grown = realloc(object.ownBuffer, wanted);
        if (!grown) {
            return false;
        }
        object.ownBuffer = static_cast<unsigned char *>(grown);
        object.ownCapacity = wanted;
    } else {
        unsigned char *fresh = static_cast<unsigned char *>(malloc(wanted));
        // The smaller retry still exceeds the current capacity, so the caller gains room.
        if (!fresh && wanted > capacity * 2 + kOwnBufferMin) {
            wanted = capacity * 2 + kOwnBufferMin; // address space is short (32-bit): grow step by step
            fresh = static_cast<unsigned char *>(malloc(wanted));
        }
        if (!fresh) {
            return false;
        }
        if (used) {
            memcpy(fresh, output.start, used);
        }
        // Freed only once the new block exists, so a failed allocation leaves the object
        // unchanged.
        free(object.ownBuffer);
        object.ownBuffer = fresh;
        object.ownCapacity = wanted;
    }
    output.start = object.ownBuffer;
    output.cursor = object.ownBuffer + used;
    output.limit = object.ownBuffer + object.ownCapacity;
    output.own = true;
    return true;
}

} // namespace qlutil
