// The loop both converters share for runs of plain text: ASCII copied eight
// bytes at a time, every other character through the converter's own
// one-character step. Both encodings give as many bytes as they take on such
// runs, so one limit bounds the input and the output.
#ifndef QLCS_JAPANESE_PLAIN_RUN_H
#define QLCS_JAPANESE_PLAIN_RUN_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace japanese {

// True when none of the eight bytes at p has its high bit set.
inline bool HasNoHighBit(const unsigned char *p)
{
    uint32_t a;
    uint32_t b;
    memcpy(&a, p, 4);
    memcpy(&b, p + 4, 4);
    return ((a | b) & 0x80808080u) == 0;
}

// Continues a run from `done` up to `limit` bytes. Character converts the one
// character at `in` when it fits in `limit` and returns its bytes, or 0 when
// what stands there needs the caller's full per-character steps. Returns the
// bytes done.
template <size_t (*Character)(const unsigned char *in, unsigned char *out, size_t limit)>
inline size_t ContinuePlainRun(const unsigned char *in, unsigned char *out, size_t limit, size_t done)
{
    while (done < limit) {
        if (in[done] < 0x80) {
            while (limit - done >= 8 && HasNoHighBit(in + done)) {
                memcpy(out + done, in + done, 8);
                done += 8;
            }
        }
        const size_t step = Character(in + done, out + done, limit - done);
        if (step == 0) {
            break;
        }
        done += step;
    }
    return done;
}

} // namespace japanese

#endif
