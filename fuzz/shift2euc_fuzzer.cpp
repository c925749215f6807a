// _shift2euc with the capacity taken from the input and guard bytes after
// the output: nothing is written past the capacity, the input (followed by
// its one NUL, nothing more readable) is not changed, the record tells the
// truth, and a cut-short output is the start of the whole one.
//
// Input: capacity (2 bytes, reduced modulo twice the text's length plus 8),
// then the Shift-JIS text.
#include "fuzz_support.h"

#include <qlcs/japanese.h>
#include <qlcs/mbstring.h>

namespace {

constexpr int32_t kUntouchedExcess = 0x5EED;

struct Run {
    short status;
    _CSetMapOut result;
};

Run Convert(fuzz::ExactBytes &input, fuzz::GuardedBuffer &out)
{
    Run run;
    run.result.buffer = out.data();
    run.result.length = static_cast<uint32_t>(out.size());
    run.result.excess = kUntouchedExcess;
    run.status = _shift2euc(nullptr, &run.result, input.data(), static_cast<uint32_t>(input.size()), EUCCharLen);
    FUZZ_CHECK(run.result.buffer == out.data(), "the buffer word was changed");
    FUZZ_CHECK(out.GuardIntact(), "wrote past the capacity %zu", out.size());
    FUZZ_CHECK(run.result.length <= out.size(), "length %u beyond the capacity %zu", unsigned(run.result.length),
               out.size());
    FUZZ_CHECK(out.Untouched(run.result.length, out.size()), "bytes written past length %u",
               unsigned(run.result.length));
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint16_t capacityField = in.U16();
    const size_t textLength = in.RestSize();
    fuzz::ExactBytes input(in.Rest(), textLength, true);
    const size_t capacity = capacityField % (2 * textLength + 8);

    fuzz::GuardedBuffer out(capacity);
    const Run run = Convert(input, out);
    FUZZ_CHECK(textLength == 0 || memcmp(input.data(), in.Rest(), textLength) == 0, "the input was changed");
    FUZZ_CHECK(run.status == 0 || run.status == 1, "status %d", run.status);
    if (run.status == 0) {
        FUZZ_CHECK(run.result.length >= 1 && out[run.result.length - 1] == 0, "no terminator counted in length %u",
                   unsigned(run.result.length));
        FUZZ_CHECK(run.result.excess == kUntouchedExcess || run.result.excess == 0, "excess %d on success",
                   int(run.result.excess));
    } else {
        FUZZ_CHECK(run.result.excess > 0, "cut short with excess %d", int(run.result.excess));
    }

    // Twice the input and a terminator always suffice.
    fuzz::GuardedBuffer whole(2 * textLength + 1);
    const Run full = Convert(input, whole);
    FUZZ_CHECK(full.status == 0, "status %d with room for the whole output", full.status);
    if (run.status == 0) {
        FUZZ_CHECK(run.result.length == full.result.length && memcmp(out.data(), whole.data(), run.result.length) == 0,
                   "the output depends on the capacity");
    } else {
        size_t kept = run.result.length;
        if (kept != 0 && out[kept - 1] == 0) {
            --kept; // the terminator of a cut-short output
        }
        FUZZ_CHECK(kept <= full.result.length && memcmp(out.data(), whole.data(), kept) == 0,
                   "the cut-short output is not the start of the whole output");
    }
    return 0;
}
