// _euc2shift with the capacity taken from the input and guard bytes after
// the output: nothing is written past the capacity or read past the input's
// terminator, the record tells the truth (status, length, excess and the
// terminator agree), and a cut-short output is the start of the whole one.
// JIS X 0212 characters go to a services object of our ICU library.
//
// Input: a control byte (bits 0-1: width table, EUC-JP's unless 2 or 3;
// bit 2: no services object), the capacity (2 bytes, reduced modulo twice
// the text's length plus 8), then the EUC-JP text.
#include "fuzz_support.h"

#include <qlcs/japanese.h>
#include <qlcs/mbstring.h>

namespace {

struct Run {
    short status;
    _CSetMapOut result;
    size_t written; // bytes the converter put into the buffer
};

Run Convert(tag_TPYAPIServices *services, const uint8_t *text, size_t textLength, const unsigned char *widths,
            fuzz::GuardedBuffer &out)
{
    fuzz::ExactBytes input(text, textLength, true); // rewritten in place
    Run run;
    run.result.buffer = out.data();
    run.result.length = static_cast<uint32_t>(out.size());
    run.result.excess = 0x5EED;
    run.status = _euc2shift(services, &run.result, input.data(), static_cast<uint32_t>(textLength), widths);
    const size_t capacity = out.size();
    FUZZ_CHECK(run.result.buffer == out.data(), "the buffer word was changed");
    FUZZ_CHECK(out.GuardIntact(), "wrote past the capacity %zu", capacity);
    const uint32_t length = run.result.length;
    const int32_t excess = run.result.excess;
    switch (run.status) {
    case 0:
        FUZZ_CHECK(excess == 0, "excess %d on success", int(excess));
        FUZZ_CHECK(size_t(length) + 1 < capacity, "length %u leaves no free byte in %zu", unsigned(length), capacity);
        FUZZ_CHECK(out[length] == 0, "no terminator after %u bytes", unsigned(length));
        run.written = length + 1;
        break;
    case 1:
        FUZZ_CHECK(excess >= 1, "cut short with excess %d", int(excess));
        // excess 1: the output ended exactly at (or one byte before) the
        // capacity; more: the next character did not fit and length
        // includes the excess.
        run.written = excess == 1 ? length : length - uint32_t(excess);
        FUZZ_CHECK(excess == 1 || length >= uint32_t(excess), "length %u below excess %d", unsigned(length),
                   int(excess));
        FUZZ_CHECK(run.written <= capacity, "%zu bytes reported in %zu", run.written, capacity);
        FUZZ_CHECK(excess != 1 || run.written + 1 >= capacity, "excess 1 with room left");
        break;
    case -2:
        FUZZ_CHECK(excess == 0 && length == capacity, "failure changed the record: length %u, excess %d",
                   unsigned(length), int(excess));
        run.written = 0;
        break;
    default:
        FUZZ_CHECK(false, "status %d", run.status);
    }
    // The services may use all the room they are given for a JIS X 0212
    // character (a terminator after it); otherwise nothing past the output
    // is touched. The input now holds the widened text that was converted.
    bool threeByte = false;
    for (const unsigned char *p = input.data(); *p != 0; ++p) {
        threeByte = threeByte || widths[*p] == 3;
    }
    if (run.status != -2 && !threeByte) {
        FUZZ_CHECK(out.Untouched(run.written, capacity), "bytes written past the %zu reported", run.written);
    }
    return run;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static tag_TPYAPIServices *const services = fuzz::NewServices(1);

    fuzz::Input in(data, size);
    const uint8_t control = in.Byte();
    const uint16_t capacityField = in.U16();
    const unsigned char *widths = (control & 3) == 2 ? SJISCharLen : (control & 3) == 3 ? UTF8CharLen : EUCCharLen;
    tag_TPYAPIServices *const used = (control & 4) != 0 ? nullptr : services;
    const size_t textLength = in.RestSize();
    const size_t capacity = capacityField % (2 * textLength + 8);

    fuzz::GuardedBuffer out(capacity);
    const Run run = Convert(used, in.Rest(), textLength, widths, out);

    // Every character gives at most twice its bytes.
    fuzz::GuardedBuffer whole(2 * textLength + 8);
    const Run full = Convert(used, in.Rest(), textLength, widths, whole);
    if (run.status == -2) {
        FUZZ_CHECK(full.status == -2, "failed with capacity %zu, status %d with more", capacity, full.status);
        return 0;
    }
    if (full.status == -2) {
        return 0; // the failing character lay beyond what fitted
    }
    FUZZ_CHECK(full.status == 0, "status %d with room for the whole output", full.status);
    if (run.status == 0) {
        FUZZ_CHECK(run.result.length == full.result.length && memcmp(out.data(), whole.data(), run.written) == 0,
                   "the output depends on the capacity");
    } else {
        FUZZ_CHECK(run.written <= full.result.length && memcmp(out.data(), whole.data(), run.written) == 0,
                   "the cut-short output is not the start of the whole output");
    }
    return 0;
}
