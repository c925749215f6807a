// String mapping: one string from the handle's character set into the
// mapping's target set.
#include "frame.h"

#include <japanese/convert.h>

#include <qlcs/yose.h>

#include <qlcs/japanese.h>
#include <qlcs/mbstring.h>

#include <services/qlutil_ext.h>

#include <string.h>

namespace {

// Bytes of plug-in output buffer per input byte, plus one more such group:
// the largest maxBytes of the name table.
constexpr uint32_t kOutputBytesPerInputByte = 6;
constexpr int kReplacementByte = '?';
constexpr unsigned char kFillByte = '~';
// The plug-in's own output buffer is kept for the next call up to this size.
constexpr size_t kKeptOutputBytes = size_t{4} << 20;
// What the converters read for an empty input given as a null pointer.
constexpr unsigned char kNoInput[1] = {0};

inline uint32_t Smallest(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Stands in for a conversion the services could not make: "~" for every
// input byte when targetSize leaves room for it and a terminator, otherwise
// targetSize - 1 of them.
short FillFailed(const _CSetMapIn *request, _CSetMapOut *result, uint32_t *written)
{
    uint32_t count = request->sourceLength;
    if (request->targetSize <= request->sourceLength) {
        count = request->targetSize == 0 ? 0 : request->targetSize - 1;
    }
    memset(result->buffer, kFillByte, count);
    *written = count;
    result->length = count;
    result->excess = 0;
    return QLCS_CUT_SHORT;
}

// Every pair but the Japanese one: through the mapping's services object.
// *written receives how many bytes from the start of the output buffer hold
// output (the services' answer or the "~" fill).
short MapThroughServices(const _CSetMapIn *request, _CSetMapOut *result, const unsigned char *input,
                         uint32_t outputCapacity, uint32_t *written)
{
    _CSetMapping *mapping = request->mapping;
    const _CSetInstance *source = mapping->instance;
    if (source->charSetId == QLCS_CHARSET_LMBCS) {
        mapping->services->lmbcsGroup = source->services->lmbcsGroup;
    }

    ServicesBytes in;
    memset(&in, 0, sizeof in);
    // The contract's descriptor is not const; no services library writes its input.
    in.bytes = const_cast<unsigned char *>(input);
    in.length = request->sourceLength;
    ServicesBytes out;
    memset(&out, 0, sizeof out);
    out.bytes = result->buffer;
    out.length = outputCapacity;
    const int converted =
        mapping->services->ConvertString(mapping->services, source->charSetId, &in, &out, kReplacementByte);
    if (converted == 0 || (out.bytes == nullptr && out.length != 0)) {
        return FillFailed(request, result, written);
    }

    // The services may answer in their own buffer with any length: copy no
    // more than the host allows and the output buffer holds.
    const uint32_t whole = out.length;
    const uint32_t room = Smallest(request->targetSize, outputCapacity);
    short status = QLCS_OK;
    if (whole > room) {
        // Room for the whole output and a terminator is sourceLength + excess;
        // it is 0 or negative when the output is shorter than the input.
        result->excess = int32_t(whole + 1 - request->sourceLength);
        status = QLCS_CUT_SHORT;
    } else {
        result->excess = 0;
    }
    const uint32_t copied = Smallest(whole, room);
    if (copied != 0 && out.bytes != result->buffer) {
        memmove(result->buffer, out.bytes, copied);
    }
    *written = copied;
    result->length = whole;
    return status;
}

// A request the plug-in can serve without writing anywhere it should not.
bool Acceptable(const _CSetMapIn *request, const _CSetMapOut *result)
{
    if (request == nullptr || result == nullptr || request->mapping == nullptr) {
        return false;
    }
    if (request->source == nullptr && request->sourceLength != 0) {
        return false;
    }
    // The private copy needs sourceLength + 1 bytes, the plug-in's output
    // buffer six times that; neither may wrap around 32 bits.
    if (request->sourceLength == UINT32_MAX) {
        return false;
    }
    if ((request->flags & QLCS_MAP_PLUGIN_BUFFER) != 0) {
        return request->sourceLength + 1 <= UINT32_MAX / kOutputBytesPerInputByte;
    }
    return request->target != nullptr || request->targetSize == 0;
}

// The private NUL-terminated copy of count input bytes, in the mapping's
// block; null when no memory is given.
unsigned char *PrivateCopy(_CSetMapping *mapping, const unsigned char *source, size_t count)
{
    unsigned char *copy = ScratchOf(&mapping->copy, count + 1);
    if (copy == nullptr) {
        return nullptr;
    }
    if (count != 0) {
        memcpy(copy, source, count);
    }
    copy[count] = 0;
    return copy;
}

// Points the result at the output: the plug-in's own buffer (bit 0 of
// flags) or the host's target. False when the plug-in's buffer cannot be
// had; `buffer` is then null.
bool PrepareOutput(const _CSetMapIn *request, _CSetMapOut *result, uint32_t *outputCapacity)
{
    if ((request->flags & QLCS_MAP_PLUGIN_BUFFER) != 0) {
        *outputCapacity = (request->sourceLength + 1) * kOutputBytesPerInputByte;
        result->buffer = ScratchOf(&request->mapping->output, *outputCapacity);
        if (result->buffer == nullptr) {
            return false;
        }
    } else {
        *outputCapacity = request->targetSize;
        result->buffer = request->target;
    }
    result->length = *outputCapacity;
    return true;
}

// After the call the plug-in's buffer is out of reach: leave no pointer to
// it. A block kept for later calls is held only while it is small, so that
// one huge call does not pin six times its size for the mapping's life.
void ReleaseOutput(const _CSetMapIn *request, _CSetMapOut *result)
{
    if ((request->flags & QLCS_MAP_PLUGIN_BUFFER) == 0) {
        return;
    }
    result->buffer = nullptr;
    ScratchBlock &output = request->mapping->output;
    if (output.capacity > kKeptOutputBytes) {
        yos_free(output.bytes);
        output = ScratchBlock{nullptr, 0};
    }
}

// Clears what the converter left unwritten of the host's target, so that
// every byte without output is zero, as in a target cleared before the call.
void ClearRestOfTarget(const _CSetMapIn *request, size_t written)
{
    if ((request->flags & QLCS_MAP_PLUGIN_BUFFER) == 0 && written < request->targetSize) {
        memset(request->target + written, 0, request->targetSize - written);
    }
}

// What the mapping's services object says "MapString" may skip around
// ConvertString: the QLUTIL_FRAME_* bits of word 4, asked only of an object
// whose word 3 holds our services library's mark. Any other object (another
// library's, a test double) gets none: a copy and a cleared target.
uintptr_t FrameFlagsOf(const tag_TPYAPIServices *services)
{
    if (!IsOurServices(services)) {
        return 0;
    }
    return reinterpret_cast<uintptr_t>(services->words0to31[QLUTIL_WORD_FRAME_FLAGS]);
}

// True when the host's target shares a byte with its input: a host that
// converts in place, or with overlapping buffers. Such a call converts from a
// private copy, made before anything is written, so that it gives the bytes
// of a call from a separate input. The plug-in's own buffer never overlaps.
bool TargetOverlapsSource(const _CSetMapIn *request)
{
    if ((request->flags & QLCS_MAP_PLUGIN_BUFFER) != 0 || request->sourceLength == 0 || request->targetSize == 0) {
        return false;
    }
    const uintptr_t source = reinterpret_cast<uintptr_t>(request->source);
    const uintptr_t target = reinterpret_cast<uintptr_t>(request->target);
    return source < target + request->targetSize && target < source + request->sourceLength;
}

// Every pair but the Japanese one. Unless the services say otherwise, they
// see what they always have: a private NUL-terminated copy of the input and
// an output cleared to zero. Services that read exactly sourceLength bytes
// get the host's input itself (where it does not overlap the target), and
// services that need no cleared output get it as it is; what they did not
// write of the host's target is cleared after the call, so that the host
// finds the same bytes either way.
short MapGeneral(_CSetMapIn *request, _CSetMapOut *result)
{
    const uint32_t sourceLength = request->sourceLength;
    const uintptr_t frame = FrameFlagsOf(request->mapping->services);
    const unsigned char *input = request->source != nullptr ? request->source : kNoInput;
    if ((frame & QLUTIL_FRAME_READS_INPUT_AS_GIVEN) == 0 || TargetOverlapsSource(request)) {
        input = PrivateCopy(request->mapping, request->source, sourceLength);
        if (input == nullptr) {
            return QLCS_FAILED;
        }
    }
    uint32_t outputCapacity = 0;
    if (!PrepareOutput(request, result, &outputCapacity)) {
        return QLCS_FAILED;
    }
    const bool clearBefore = (frame & QLUTIL_FRAME_NEEDS_NO_CLEAR_TARGET) == 0;
    if (clearBefore && result->buffer != nullptr && outputCapacity != 0) {
        memset(result->buffer, 0, outputCapacity);
    }
    uint32_t written = 0;
    const short status = MapThroughServices(request, result, input, outputCapacity, &written);
    if (!clearBefore) {
        // The plug-in's own buffer is never seen by the host: only its target.
        ClearRestOfTarget(request, written);
    }
    ReleaseOutput(request, result);
    return status;
}

// EUC-JP to Shift-JIS. Only widening ever rewrites the input, and only at a
// 0x8E: without one the converter reads the host's input in place, up to its
// first NUL as it would read a copy; with one, the copy is widened. Input
// that shares bytes with the target is copied first all the same: the
// converter's output may run ahead of its reading (a JIS X 0212 character's
// room is cleared for the services before they answer).
short MapEucToSjis(_CSetMapIn *request, _CSetMapOut *result)
{
    bool needsWidening = false;
    size_t length = japanese::EucTextLength(request->source, request->sourceLength, &needsWidening);
    const unsigned char *text = request->source;
    if (!needsWidening && TargetOverlapsSource(request)) {
        text = PrivateCopy(request->mapping, request->source, length);
        if (text == nullptr) {
            return QLCS_FAILED;
        }
    } else if (needsWidening) {
        // The copy is made by the widening pass itself.
        unsigned char *copy = ScratchOf(&request->mapping->copy, length + 1);
        if (copy == nullptr) {
            return QLCS_FAILED;
        }
        length = japanese::WidenHalfKanaInto(copy, request->source, length);
        text = copy;
    }
    uint32_t outputCapacity = 0;
    if (!PrepareOutput(request, result, &outputCapacity)) {
        return QLCS_FAILED;
    }
    size_t written = 0;
    const short status =
        japanese::EucToSjis(request->mapping->services, result, text, length, EUCCharLen, true, &written);
    ClearRestOfTarget(request, written);
    ReleaseOutput(request, result);
    return status;
}

// Shift-JIS to EUC-JP: the converter never writes its input and reads none
// of it past the length, so it works on the host's input itself, unless that
// shares bytes with the target: widened half-width kana (two bytes for one)
// would overtake the reading, so such input is copied first.
short MapSjisToEuc(_CSetMapIn *request, _CSetMapOut *result)
{
    const unsigned char *source = request->source != nullptr ? request->source : kNoInput;
    if (TargetOverlapsSource(request)) {
        source = PrivateCopy(request->mapping, request->source, request->sourceLength);
        if (source == nullptr) {
            return QLCS_FAILED;
        }
    }
    uint32_t outputCapacity = 0;
    if (!PrepareOutput(request, result, &outputCapacity)) {
        return QLCS_FAILED;
    }
    unsigned char *input = const_cast<unsigned char *>(source);
    const short status = _shift2euc(request->mapping->services, result, input, request->sourceLength, EUCCharLen);
    // Its length counts every byte it wrote, the terminator included.
    ClearRestOfTarget(request, result->length);
    ReleaseOutput(request, result);
    return status;
}

} // namespace

short MapString(_CharSet *handle, _CSetMapIn *request, _CSetMapOut *result)
{
    _CSetInstance *instance = HandleInstance(handle);
    if (instance == nullptr || !Acceptable(request, result)) {
        return QLCS_FAILED;
    }
    // Only the handle's own current mapping is ever read: a pointer to one
    // destroyed since, or to another handle's, is refused untouched.
    if (request->mapping != instance->currentMapping) {
        return QLCS_FAILED;
    }
    // Chosen by the handle's set (the source) and the mapping's (the target).
    const uint32_t from = instance->charSetId;
    const uint32_t to = request->mapping->charSetId;
    if (from == QLCS_CHARSET_EUC_JP && to == QLCS_CHARSET_SHIFT_JIS) {
        return MapEucToSjis(request, result);
    }
    if (from == QLCS_CHARSET_SHIFT_JIS && to == QLCS_CHARSET_EUC_JP) {
        return MapSjisToEuc(request, result);
    }
    return MapGeneral(request, result);
}

short MapStringFree(_CharSet *, void *block)
{
    if (block != nullptr) {
        yos_free(block);
    }
    return QLCS_OK;
}
