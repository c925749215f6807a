// qlutil: the one loop of the table path. A route (one decoder and one
// encoder, with a bulk step of its own) is run by RunKernel: the bulk step
// while the input and the room are far enough from their ends that it need
// not look at either, then the rest one character at a time with every
// bound checked, growing the output into the object's buffer when the
// caller's is full (and going back to the bulk step in the larger buffer).
// Source and Destination own the bounds; no route compares a pointer with
// an end of its own.
#ifndef QLUTIL_KERNEL_LOOP_H
#define QLUTIL_KERNEL_LOOP_H

#include "kernels/ascii_run.h"
#include "output.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// For the small steps of the kernels, which take the Source and the
// Destination by reference: inlined, those stay in registers; called, they
// would live in memory, where every byte stored through the cursor could
// change them, and be read again after each store.
#define QLUTIL_STEP inline __attribute__((always_inline))

namespace qlutil {

// The most bytes any encoder writes for one code point.
constexpr size_t kMaxCharBytes = 4;

// The input still to convert: p up to end, never read at or past end.
struct Source {
    const unsigned char *p;
    const unsigned char *end;

    size_t Left() const { return static_cast<size_t>(end - p); }
};

// Where the output goes: cursor up to limit, never written at or past limit.
struct Destination {
    unsigned char *cursor;
    unsigned char *limit;

    size_t Room() const { return static_cast<size_t>(limit - cursor); }
};

// Which bytes both sides of a route keep as they are, so that runs of them
// are copied.
enum RunKind : uint8_t { kNoRuns = 0, kPrintableRuns = 1, kAsciiRuns = 2 };

inline RunKind RunsOf(bool ascii, bool printable)
{
    return ascii ? kAsciiRuns : printable ? kPrintableRuns : kNoRuns;
}

inline RunKind Both(RunKind a, RunKind b)
{
    return a < b ? a : b;
}

inline bool StartsRun(RunKind runs, unsigned char byte)
{
    return runs == kAsciiRuns ? byte < 0x80 : runs == kPrintableRuns && IsPrintableAscii(byte);
}

// Copies the run at in.p (at least its first byte, which StartsRun
// accepted) as far as the input and the room allow.
QLUTIL_STEP void CopyRun(RunKind runs, Source &in, Destination &out)
{
    const size_t most = in.Left() < out.Room() ? in.Left() : out.Room();
    const size_t run = runs == kAsciiRuns ? CopyAsciiRun(in.p, most, out.cursor)
                                          : CopyPrintableRun(in.p, most, out.cursor);
    in.p += run;
    out.cursor += run;
}

// A run at in.p, for the bulk steps: a run of one byte (the space between
// two words) without the call, a longer one copied. False when in.p does
// not start a run. The bulk steps call it with at least two bytes left.
QLUTIL_STEP bool TakeRun(RunKind runs, Source &in, Destination &out)
{
    if (!StartsRun(runs, in.p[0])) {
        return false;
    }
    if (!StartsRun(runs, in.p[1])) {
        *out.cursor++ = *in.p++;
        return true;
    }
    CopyRun(runs, in, out);
    return true;
}

// A route provides:
//   kReadAhead   input bytes Bulk may read at in.p;
//   kWriteAhead  output bytes Bulk may write at out.cursor;
//   kKeepBack    input bytes the bulk loop leaves to the checked tail, for
//                routes whose stores run past the character they write: the
//                characters of the tail write over those bytes;
//   Bulk(in, out)  takes at least one character (or run), as many as it
//                likes while in.Left() >= kReadAhead and out.Room() >=
//                kWriteAhead still hold after it;
//   Runs(), Next(p, end), Put(codePoint, out), maxBytesPerInputByte  the
//                checked tail: the runs both sides keep, the decoder (one
//                character at p, below end) and the encoder (at most
//                kMaxCharBytes bytes), and the bound for a buffer of ours.
template <class Route>
bool RunKernel(ServicesObject &object, const Route &route, const unsigned char *input, size_t length,
               Output &output)
{
    Source in{input, input + length};
    const RunKind runs = route.Runs();
    for (;;) {
        Destination out{output.cursor, output.limit};
        if (in.Left() > Route::kKeepBack) {
            Source bulk{in.p, in.end - Route::kKeepBack};
            while (bulk.Left() >= Route::kReadAhead && out.Room() >= Route::kWriteAhead) {
                route.Bulk(bulk, out);
            }
            in.p = bulk.p;
        }
        bool full = false;
        while (in.p < in.end) {
            if (StartsRun(runs, *in.p)) {
                if (out.Room() == 0) {
                    full = true;
                    break;
                }
                CopyRun(runs, in, out);
                continue;
            }
            const unsigned char *const at = in.p;
            const uint32_t codePoint = route.Next(in.p, in.end);
            if (out.Room() >= kMaxCharBytes) {
                out.cursor += route.Put(codePoint, out.cursor);
                continue;
            }
            unsigned char bytes[kMaxCharBytes];
            const size_t count = route.Put(codePoint, bytes);
            if (out.Room() < count) {
                in.p = at; // read again into the larger buffer
                full = true;
                break;
            }
            memcpy(out.cursor, bytes, count);
            out.cursor += count;
        }
        output.cursor = out.cursor;
        if (!full) {
            return true;
        }
        if (!GrowOutput(object, output, length, route.maxBytesPerInputByte)) {
            return false;
        }
    }
}

} // namespace qlutil

#endif
