// "MapString" on every route: EUC-JP to Shift-JIS and back inside the
// plug-in, every other pair through our ICU services. The source and target
// sets, the buffer mode, further flag bits and targetSize come from the
// input. The input sits in a block of its exact size, the host's target has
// guard bytes, and each result is checked:
//   - nothing is written past target + targetSize, the request and the
//     input are not changed, a plug-in buffer is not left in the result;
//   - status, length and excess agree as the path's rules say (cut short,
//     "~" fill, terminators);
//   - a call with the plug-in's buffer reports what a call with the host's
//     buffer of the same capacity reports, and an output cut short by a
//     small targetSize is the start of the output that a large one gives.
//
// Input: route (1 byte: bits 0-1 select EUC-JP to Shift-JIS, Shift-JIS to
// EUC-JP, or the pair in the next byte; bit 6 a handle opened and closed for
// this call; bit 5 first a request that must be refused, without a mapping
// when bit 4 is set, else without a target; bit 7 a null target when
// targetSize is 0), pair (1 byte: source
// in the low 4 bits, target in the high 4), flags (1 byte: bit 0 the
// plug-in's buffer, bits 1-7 go to high bits that must be ignored),
// targetSize (2 bytes, reduced modulo 6 * (input length + 1) + 16), input.
// Every call with the host's buffer is made once more in place (where the
// input stands in the target: flag bits 1-2) and must give the same.
#include "fuzz_support.h"

#include <algorithm>
#include <vector>

namespace {

const char *const kSets[] = {"eucjp",  "sjis", "utf8", "1252",   "lmbcs_1", "lmbcs_16", "unicode", "big5",
                             "gbk",    "ksc",  "koi8-r", "cp037", "437",     "8859_1",   "lmbcs_5", "cp1251"};
constexpr size_t kSetCount = sizeof kSets / sizeof kSets[0];
static_assert(kSetCount == 16, "the pair byte holds two 4-bit indexes");
constexpr size_t kEucJp = 0;
constexpr size_t kSjis = 1;
constexpr int32_t kUntouchedExcess = 0x5EED;

enum class Route { EucToSjis, SjisToEuc, Services };

struct Outcome {
    short status;
    uint32_t length;
    int32_t excess;
    size_t written; // bytes of output the path reports in the buffer (host mode)
};

size_t OutputBytes(size_t inputLength)
{
    return 6 * (inputLength + 1); // the plug-in's own buffer
}

// One call. `target` null with targetSize 0 is a host that gives no buffer.
Outcome Map(_CharSet *handle, _CSetMapping *mapping, Route route, const fuzz::ExactBytes &input, uint32_t flags,
            fuzz::GuardedBuffer *target, uint32_t targetSize)
{
    const fuzz::Functions &f = fuzz::Plugin();
    _CSetMapIn request;
    memset(&request, 0, sizeof request);
    request.mapping = mapping;
    request.reserved1 = 0x7E57;
    request.source = input.data();
    request.flags = flags;
    request.target = target != nullptr ? target->data() : nullptr;
    request.targetSize = targetSize;
    request.sourceLength = static_cast<uint32_t>(input.size());
    const _CSetMapIn asked = request;

    _CSetMapOut result;
    memset(&result, 0, sizeof result);
    static unsigned char notABuffer;
    result.buffer = &notABuffer;
    result.length = 0xFFFFFFFFu;
    result.excess = kUntouchedExcess;
    Outcome o;
    o.status = f.mapString(handle, &request, &result);
    o.length = result.length;
    o.excess = result.excess;
    o.written = 0;

    FUZZ_CHECK(memcmp(&asked, &request, sizeof request) == 0, "the request was changed");
    if (target != nullptr) {
        FUZZ_CHECK(target->GuardIntact(), "wrote past target + targetSize (%u)", unsigned(targetSize));
    }
    const bool ownBuffer = (flags & 1) != 0;
    if (ownBuffer) {
        FUZZ_CHECK(result.buffer == nullptr, "the plug-in's released buffer is left in the result");
        FUZZ_CHECK(target == nullptr || target->Untouched(0, targetSize), "wrote into target with bit 0 set");
    } else {
        FUZZ_CHECK(result.buffer == request.target, "buffer is not the host's target");
    }

    const size_t L = input.size();
    const size_t capacity = ownBuffer ? OutputBytes(L) : targetSize;
    const size_t room = capacity < targetSize ? capacity : targetSize;
    const unsigned char *out = target != nullptr && !ownBuffer ? target->data() : nullptr;
    auto zeroFrom = [&](size_t from) {
        for (size_t i = from; out != nullptr && i < targetSize; ++i) {
            FUZZ_CHECK(out[i] == 0, "byte %zu of the cleared target is %02x", i, out[i]);
        }
    };

    switch (route) {
    case Route::Services:
        if (o.status == 0) {
            FUZZ_CHECK(o.excess == 0 && o.length <= room, "whole output: length %u, excess %d, room %zu",
                       unsigned(o.length), int(o.excess), room);
            o.written = o.length;
            // The cleared buffer leaves a zero after a shorter output. (ICU
            // may leave scratch bytes after that zero, within the room.)
            FUZZ_CHECK(out == nullptr || o.length >= targetSize || out[o.length] == 0, "no zero after the output");
        } else if (o.status == 1 && o.length > room) {
            FUZZ_CHECK(o.excess == int32_t(o.length + 1 - uint32_t(L)), "cut short: length %u, excess %d, input %zu",
                       unsigned(o.length), int(o.excess), L);
            o.written = room;
        } else if (o.status == 1) {
            const size_t fill = targetSize > L ? L : (targetSize == 0 ? 0 : targetSize - 1);
            FUZZ_CHECK(o.excess == 0 && o.length == fill, "\"~\" fill: length %u, excess %d, expected %zu",
                       unsigned(o.length), int(o.excess), fill);
            for (size_t i = 0; out != nullptr && i < fill; ++i) {
                FUZZ_CHECK(out[i] == '~', "fill byte %zu is %02x", i, out[i]);
            }
            o.written = fill;
            zeroFrom(fill);
        } else {
            FUZZ_CHECK(false, "status %d", o.status);
        }
        break;
    case Route::EucToSjis:
        if (o.status == 0) {
            FUZZ_CHECK(o.excess == 0 && size_t(o.length) + 1 < capacity, "whole: length %u, excess %d, capacity %zu",
                       unsigned(o.length), int(o.excess), capacity);
            FUZZ_CHECK(out == nullptr || out[o.length] == 0, "no terminator");
            o.written = o.length + 1;
        } else if (o.status == 1) {
            FUZZ_CHECK(o.excess >= 1, "cut short with excess %d", int(o.excess));
            FUZZ_CHECK(o.excess == 1 || o.length >= uint32_t(o.excess), "length %u below excess %d",
                       unsigned(o.length), int(o.excess));
            o.written = o.excess == 1 ? o.length : o.length - uint32_t(o.excess);
            FUZZ_CHECK(o.written <= capacity, "%zu bytes reported in %zu", o.written, capacity);
        } else if (o.status == -2) {
            FUZZ_CHECK(o.excess == 0 && o.length == capacity, "failure: length %u, excess %d", unsigned(o.length),
                       int(o.excess));
        } else {
            FUZZ_CHECK(false, "status %d", o.status);
        }
        zeroFrom(o.written);
        break;
    case Route::SjisToEuc:
        if (o.status == 0) {
            FUZZ_CHECK(o.excess == kUntouchedExcess || o.excess == 0, "excess %d on success", int(o.excess));
            FUZZ_CHECK(o.length >= 1 && o.length <= capacity, "length %u, capacity %zu", unsigned(o.length),
                       capacity);
            FUZZ_CHECK(out == nullptr || out[o.length - 1] == 0, "no terminator counted");
        } else if (o.status == 1) {
            FUZZ_CHECK(o.excess >= 1 && o.length <= capacity, "cut short: length %u, excess %d", unsigned(o.length),
                       int(o.excess));
        } else {
            FUZZ_CHECK(false, "status %d", o.status);
        }
        o.written = o.length;
        zeroFrom(o.written);
        break;
    }
    return o;
}

// The call of `asked` once more with the input inside the target, as a host
// that converts in place does: the target over the input (where = 0), one
// byte before it (1), the input starting halfway into the target (2), or the
// target starting halfway into the input (3). It must give the status,
// length, excess and target bytes of the call with separate buffers.
void CheckInPlace(_CharSet *handle, _CSetMapping *mapping, const fuzz::ExactBytes &input, uint32_t targetSize,
                  const Outcome &separate, const fuzz::GuardedBuffer &separateTarget, unsigned where)
{
    const size_t L = input.size();
    const size_t sourceAt = where == 1 ? 1 : where == 2 ? targetSize / 2 : 0;
    const size_t targetAt = where == 3 ? L / 2 : 0;
    fuzz::GuardedBuffer area(std::max(sourceAt + L, targetAt + targetSize));
    memcpy(area.data() + sourceAt, input.data(), L);
    _CSetMapIn request;
    memset(&request, 0, sizeof request);
    request.mapping = mapping;
    request.source = area.data() + sourceAt;
    request.target = area.data() + targetAt;
    request.targetSize = targetSize;
    request.sourceLength = static_cast<uint32_t>(L);
    _CSetMapOut result;
    memset(&result, 0, sizeof result);
    result.excess = kUntouchedExcess;
    const short status = fuzz::Plugin().mapString(handle, &request, &result);
    FUZZ_CHECK(area.GuardIntact(), "in place (%u): wrote past the target", where);
    FUZZ_CHECK(status == separate.status && result.length == separate.length && result.excess == separate.excess,
               "in place (%u): %d/%u/%d, separate buffers: %d/%u/%d", where, status, unsigned(result.length),
               int(result.excess), separate.status, unsigned(separate.length), int(separate.excess));
    FUZZ_CHECK(memcmp(area.data() + targetAt, separateTarget.data(), targetSize) == 0,
               "in place (%u): the target's bytes differ from those of separate buffers", where);
}

// The bytes of `small` that must start the output in `big`.
size_t ComparableBytes(Route route, const Outcome &small, const fuzz::GuardedBuffer &buffer)
{
    size_t kept = small.written;
    if (route == Route::EucToSjis && small.status == 0) {
        kept = small.length + 1; // with the terminator
    }
    if (route == Route::SjisToEuc && small.status == 1 && kept != 0 && buffer[kept - 1] == 0) {
        --kept; // a cut-short output's terminator
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz::Handle cache[kSetCount][kSetCount];

    fuzz::Input in(data, size);
    const uint8_t routeByte = in.Byte();
    const uint8_t pairByte = in.Byte();
    const uint8_t flagsByte = in.Byte();
    const uint16_t sizeField = in.U16();
    fuzz::ExactBytes input(in.Rest(), in.RestSize(), false);
    const size_t L = input.size();

    size_t from = pairByte & 15;
    size_t to = pairByte >> 4;
    if ((routeByte & 3) == 0) {
        from = kEucJp;
        to = kSjis;
    } else if ((routeByte & 3) == 1) {
        from = kSjis;
        to = kEucJp;
    }
    const Route route = from == kEucJp && to == kSjis   ? Route::EucToSjis
                        : from == kSjis && to == kEucJp ? Route::SjisToEuc
                                                        : Route::Services;

    fuzz::Handle fresh;
    fuzz::Handle &h = (routeByte & 0x40) != 0 ? fresh : cache[from][to];
    if (!h.open()) {
        FUZZ_CHECK(h.Open(kSets[from], kSets[to]), "cannot map \"%s\" to \"%s\"", kSets[from], kSets[to]);
    }

    const uint32_t flags = (flagsByte & 1u) | (uint32_t(flagsByte & 0xFE) << 24);
    const bool ownBuffer = (flags & 1) != 0;
    const uint32_t targetSize = sizeField % uint32_t(OutputBytes(L) + 16);

    // Requests the plug-in must refuse without writing anything: no
    // mapping, or no target for a nonzero targetSize in the host's mode.
    if ((routeByte & 0x20) != 0) {
        _CSetMapIn request;
        memset(&request, 0, sizeof request);
        request.mapping = (routeByte & 0x10) != 0 ? nullptr : h.mapping();
        request.source = input.data();
        request.targetSize = targetSize | 1;
        request.sourceLength = uint32_t(L);
        _CSetMapOut result;
        memset(&result, 0x5A, sizeof result);
        _CSetMapOut before = result;
        FUZZ_CHECK(fuzz::Plugin().mapString(h.handle(), &request, &result) == -2, "a request without %s",
                   request.mapping == nullptr ? "mapping" : "target");
        FUZZ_CHECK(memcmp(&before, &result, sizeof result) == 0, "a refused request changed the result");
    }

    // As the input asks.
    fuzz::GuardedBuffer target(targetSize);
    const bool noTarget = targetSize == 0 && (routeByte & 0x80) != 0;
    const Outcome asked =
        Map(h.handle(), h.mapping(), route, input, flags, noTarget ? nullptr : &target, targetSize);
    if (!ownBuffer && targetSize != 0 && L != 0) {
        CheckInPlace(h.handle(), h.mapping(), input, targetSize, asked, target, (flagsByte >> 1) & 3u);
    }

    // ICU's LMBCS encoder may choose another (equally valid) group for a
    // character when its output buffer fills up, so the bytes of an LMBCS
    // target depend on the room given; compare only the other targets.
    if (strncmp(kSets[to], "lmbcs", 5) == 0) {
        return 0;
    }

    // The same with the host's buffer of the capacity the plug-in gave itself.
    Outcome hosted = asked;
    fuzz::GuardedBuffer hostTarget(route == Route::Services ? (targetSize < OutputBytes(L) ? targetSize : OutputBytes(L))
                                                            : OutputBytes(L));
    const fuzz::GuardedBuffer *hostedBytes = &target;
    if (ownBuffer) {
        hosted = Map(h.handle(), h.mapping(), route, input, 0, &hostTarget, uint32_t(hostTarget.size()));
        FUZZ_CHECK(hosted.status == asked.status && hosted.length == asked.length && hosted.excess == asked.excess,
                   "own buffer: %d/%u/%d, host's buffer: %d/%u/%d", asked.status, unsigned(asked.length),
                   int(asked.excess), hosted.status, unsigned(hosted.length), int(hosted.excess));
        hostedBytes = &hostTarget;
    } else if (noTarget) {
        return 0;
    }

    // With room for everything.
    fuzz::GuardedBuffer bigTarget(OutputBytes(L) + 16);
    const Outcome big = Map(h.handle(), h.mapping(), route, input, 0, &bigTarget, uint32_t(bigTarget.size()));
    const bool filled = route == Route::Services && hosted.status == 1 && hosted.excess == 0 &&
                        hosted.length <= hostedBytes->size();
    if (filled) {
        return 0; // the services failed on this input; nothing to compare
    }
    if (hosted.status == -2) {
        FUZZ_CHECK(big.status == -2, "failed in a small buffer, status %d in a large one", big.status);
        return 0;
    }
    if (big.status == -2) {
        return 0; // the failing character lay beyond what fitted
    }
    const size_t kept = ComparableBytes(route, hosted, *hostedBytes);
    FUZZ_CHECK(kept <= bigTarget.size() && memcmp(hostedBytes->data(), bigTarget.data(), kept) == 0,
               "the first %zu bytes differ from the output in a large buffer", kept);
    if (hosted.status == 0) {
        FUZZ_CHECK(big.status == 0 && big.length == hosted.length, "whole output %u, in a large buffer %d/%u",
                   unsigned(hosted.length), big.status, unsigned(big.length));
    } else if (route == Route::Services) {
        FUZZ_CHECK(big.length == hosted.length, "whole length %u, in a large buffer %u", unsigned(hosted.length),
                   unsigned(big.length));
    }
    return 0;
}
