// String mapping: one string from the handle's character set into the
// mapping's target set.
#include "frame.h"

#include <qlcs/yose.h>

#include <qlcs/japanese.h>
#include <qlcs/mbstring.h>

#include <string.h>

namespace {

// Bytes of plug-in output buffer per input byte, plus one more such group:
// the largest maxBytes of the name table.
constexpr uint32_t kOutputBytesPerInputByte = 6;
constexpr int kReplacementByte = '?';
constexpr unsigned char kFillByte = '~';

inline uint32_t Smallest(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Stands in for a conversion the services could not make: "~" for every
// input byte when targetSize leaves room for it and a terminator, otherwise
// targetSize - 1 of them.
short FillFailed(const _CSetMapIn *request, _CSetMapOut *result)
{
    uint32_t count = request->sourceLength;
    if (request->targetSize <= request->sourceLength) {
        count = request->targetSize == 0 ? 0 : request->targetSize - 1;
    }
    memset(result->buffer, kFillByte, count);
    result->length = count;
    result->excess = 0;
    return QLCS_CUT_SHORT;
}

// Every pair but the Japanese one: through the mapping's services object.
short MapThroughServices(const _CSetMapIn *request, _CSetMapOut *result, unsigned char *input,
                         uint32_t outputCapacity)
{
    _CSetMapping *mapping = request->mapping;
    const _CSetInstance *source = mapping->instance;
    if (source->charSetId == QLCS_CHARSET_LMBCS) {
        mapping->services->lmbcsGroup = source->services->lmbcsGroup;
    }

    ServicesBytes in;
    memset(&in, 0, sizeof in);
    in.bytes = input;
    in.length = request->sourceLength;
    ServicesBytes out;
    memset(&out, 0, sizeof out);
    out.bytes = result->buffer;
    out.length = outputCapacity;
    const int converted =
        mapping->services->ConvertString(mapping->services, source->charSetId, &in, &out, kReplacementByte);
    if (converted == 0 || (out.bytes == nullptr && out.length != 0)) {
        return FillFailed(request, result);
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

} // namespace

short MapString(_CharSet *handle, _CSetMapIn *request, _CSetMapOut *result)
{
    if (HandleInstance(handle) == nullptr || !Acceptable(request, result)) {
        return QLCS_FAILED;
    }
    const uint32_t sourceLength = request->sourceLength;

    // The converters rewrite their input in place and expect a terminator.
    auto *input = static_cast<unsigned char *>(yos_malloc(size_t(sourceLength) + 1));
    if (input == nullptr) {
        return QLCS_FAILED;
    }
    if (sourceLength != 0) {
        memcpy(input, request->source, sourceLength);
    }
    input[sourceLength] = 0;

    short status = QLCS_OK;
    unsigned char *ownBuffer = nullptr;
    uint32_t outputCapacity;
    if ((request->flags & QLCS_MAP_PLUGIN_BUFFER) != 0) {
        outputCapacity = (sourceLength + 1) * kOutputBytesPerInputByte;
        ownBuffer = static_cast<unsigned char *>(yos_malloc(outputCapacity));
        if (ownBuffer == nullptr) {
            result->buffer = nullptr;
            yos_free(input);
            return QLCS_FAILED;
        }
        memset(ownBuffer, 0, outputCapacity);
        result->buffer = ownBuffer;
    } else {
        outputCapacity = request->targetSize;
        if (request->target != nullptr && outputCapacity != 0) {
            memset(request->target, 0, outputCapacity);
        }
        result->buffer = request->target;
    }
    result->length = outputCapacity;

    // Chosen by the handle's set (the source) and the mapping's (the target).
    const uint32_t from = HandleInstance(handle)->charSetId;
    const uint32_t to = request->mapping->charSetId;
    _CSetMapping *mapping = request->mapping;
    if (from == QLCS_CHARSET_EUC_JP && to == QLCS_CHARSET_SHIFT_JIS) {
        status = _euc2shift(mapping->services, result, input, sourceLength, EUCCharLen);
    } else if (from == QLCS_CHARSET_SHIFT_JIS && to == QLCS_CHARSET_EUC_JP) {
        status = _shift2euc(mapping->services, result, input, sourceLength, EUCCharLen);
    } else {
        status = MapThroughServices(request, result, input, outputCapacity);
    }

    yos_free(input);
    if (ownBuffer != nullptr) {
        // The block is gone: leave no pointer to it. Status, length and
        // excess still tell the host the size of the output.
        yos_free(ownBuffer);
        result->buffer = nullptr;
    }
    return status;
}

short MapStringFree(_CharSet *, void *block)
{
    if (block != nullptr) {
        yos_free(block);
    }
    return QLCS_OK;
}
