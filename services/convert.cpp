// qlutil: ConvertString. ICU converts; the adapter picks the converters,
// converts straight into the caller's buffer through the object's pivot,
// moves to a buffer of its own only when the result does not fit, and makes
// malformed input and unmappable characters come out as the replacement.
#include "services_object.h"

#include <stdlib.h>
#include <string.h>
#include <unicode/ucnv_cb.h>

namespace qlutil {
namespace {

// A buffer of our own larger than this is released at the start of the next
// call, so that one huge result does not pin its memory for the object's
// whole life.
constexpr size_t kOwnBufferKeep = size_t{1} << 20;
constexpr size_t kOwnBufferMin = 4096;
// output->length is 32 bits wide.
constexpr size_t kResultLimit = UINT32_MAX;

// Bytes translated before ICU sees them are handed over in chunks this big.
constexpr size_t kChunkBytes = 3 * 512;

// A byte that EUC-JP never uses: ICU reports it as one illegal sequence.
constexpr unsigned char kEucJpIllegalByte = 0xFF;

struct Output {
    unsigned char *start;
    unsigned char *cursor;
    unsigned char *limit;
    bool own; // start is the object's ownBuffer
};

struct Pivot {
    UChar *source;
    UChar *target;
};

// ICU's IBM PC tables read 0x1A as U+001C, 0x1C as U+007F and 0x7F as
// U+001A. kPcToIcu turns a byte meaning its own code point into the byte ICU
// reads as that code point; kIcuToPc undoes it on ICU's output.
struct ByteMap {
    unsigned char to[256];
};

constexpr ByteMap BuildControlMap(bool toIcu)
{
    ByteMap map{};
    for (unsigned byte = 0; byte < 256; ++byte)
        map.to[byte] = static_cast<unsigned char>(byte);
    if (toIcu) {
        map.to[0x1A] = 0x7F;
        map.to[0x1C] = 0x1A;
        map.to[0x7F] = 0x1C;
    } else {
        map.to[0x1A] = 0x1C;
        map.to[0x1C] = 0x7F;
        map.to[0x7F] = 0x1A;
    }
    return map;
}

constexpr ByteMap kPcToIcu = BuildControlMap(true);
constexpr ByteMap kIcuToPc = BuildControlMap(false);

const BytePatch *FindPatchByByte(int slot, unsigned char byte)
{
    const CharSetRow &row = RowAt(slot);
    for (uint8_t i = 0; i < row.patchCount; ++i)
        if (row.patches[i].byte == byte)
            return &row.patches[i];
    return nullptr;
}

const BytePatch *FindPatchByCodePoint(int slot, UChar32 codePoint)
{
    const CharSetRow &row = RowAt(slot);
    for (uint8_t i = 0; i < row.patchCount; ++i)
        if (row.patches[i].codePoint == codePoint)
            return &row.patches[i];
    return nullptr;
}

// Source side: a malformed or unassigned sequence becomes the replacement
// character itself, which every target can write, UTF-16 and LMBCS included.
void ToUnicodeCallback(const void *context, UConverterToUnicodeArgs *args, const char *codeUnits, int32_t length,
                       UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason > UCNV_IRREGULAR)
        return; // reset, close, clone: nothing to write
    const ServicesObject &object = *static_cast<const ServicesObject *>(context);
    UChar written = object.replacement;
    if (length == 1) {
        if (const BytePatch *patch = FindPatchByByte(object.sourceSlot, static_cast<unsigned char>(codeUnits[0])))
            written = patch->codePoint;
    }
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &written, 1, 0, status);
}

// Target side: ICU's substitution (the replacement set on the converter),
// after the bytes ICU's table lacks.
void FromUnicodeCallback(const void *context, UConverterFromUnicodeArgs *args, const UChar *codeUnits,
                         int32_t length, UChar32 codePoint, UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason == UCNV_UNASSIGNED) {
        const ServicesObject &object = *static_cast<const ServicesObject *>(context);
        if (const BytePatch *patch = FindPatchByCodePoint(object.targetSlot, codePoint)) {
            *status = U_ZERO_ERROR;
            const char byte = static_cast<char>(patch->byte);
            ucnv_cbFromUWriteBytes(args, &byte, 1, 0, status);
            return;
        }
    }
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, codeUnits, length, codePoint, reason, status);
}

UConverter *SourceConverter(ServicesObject &object, int slot)
{
    if (object.sources[slot])
        return object.sources[slot];
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(RowAt(slot).icuName, &status);
    if (U_FAILURE(status))
        return nullptr;
    ucnv_setToUCallBack(converter, ToUnicodeCallback, &object, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        ucnv_close(converter);
        return nullptr;
    }
    object.sources[slot] = converter;
    return converter;
}

UConverter *TargetConverter(ServicesObject &object, int slot, UChar replacement)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = object.targets[slot];
    if (!converter) {
        converter = ucnv_open(RowAt(slot).icuName, &status);
        if (U_FAILURE(status))
            return nullptr;
        ucnv_setFromUCallBack(converter, FromUnicodeCallback, &object, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            ucnv_close(converter);
            return nullptr;
        }
        object.targets[slot] = converter;
        object.targetReplacement[slot] = 0;
    }
    if (object.targetReplacement[slot] != replacement) {
        // The replacement is a character: in UTF-16 it takes two bytes, in
        // EBCDIC it is that set's "?" or "~".
        status = U_ZERO_ERROR;
        ucnv_setSubstString(converter, &replacement, 1, &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            const char byte = static_cast<char>(replacement);
            ucnv_setSubstChars(converter, &byte, 1, &status);
        }
        object.targetReplacement[slot] = replacement;
    }
    return converter;
}

// Makes room for more output: from the caller's buffer into ours (keeping
// what was written), or a larger buffer of ours. The first buffer of ours is
// sized for the worst case of the whole input (one UTF-16 unit per input
// byte, the target's longest sequence per unit), so that a long result is
// not copied again and again; pages that stay unused are never touched.
bool GrowOutput(ServicesObject &object, Output &output, size_t inputLength, size_t maxBytesPerUnit)
{
    const size_t used = static_cast<size_t>(output.cursor - output.start);
    const size_t capacity = static_cast<size_t>(output.limit - output.start);
    if (capacity >= kResultLimit)
        return false;
    size_t wanted = capacity > (kResultLimit - 16) / 2 ? kResultLimit : capacity * 2 + 16;
    if (!output.own) {
        const size_t worstCase = inputLength > (kResultLimit - 16) / maxBytesPerUnit
                                     ? kResultLimit
                                     : (inputLength + 16) * maxBytesPerUnit;
        if (wanted < worstCase)
            wanted = worstCase;
    }
    if (wanted < kOwnBufferMin)
        wanted = kOwnBufferMin;
    if (!output.own && object.ownCapacity >= wanted) {
        if (used)
            memcpy(object.ownBuffer, output.start, used);
    } else if (output.own) {
        void *grown = realloc(object.ownBuffer, wanted);
        if (!grown)
            return false;
        object.ownBuffer = static_cast<unsigned char *>(grown);
        object.ownCapacity = wanted;
    } else {
        unsigned char *fresh = static_cast<unsigned char *>(malloc(wanted));
        if (!fresh && wanted > capacity * 2 + kOwnBufferMin) {
            wanted = capacity * 2 + kOwnBufferMin; // address space is short (32-bit): grow step by step
            fresh = static_cast<unsigned char *>(malloc(wanted));
        }
        if (!fresh)
            return false;
        if (used)
            memcpy(fresh, output.start, used);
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

// Converts [input, inputLimit) and, unless flush is false, ends the text.
bool Pump(ServicesObject &object, UConverter *source, UConverter *target, const char *input, const char *inputLimit,
          bool reset, bool flush, Pivot &pivot, Output &output, size_t inputLength)
{
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        char *cursor = reinterpret_cast<char *>(output.cursor);
        ucnv_convertEx(target, source, &cursor, reinterpret_cast<char *>(output.limit), &input, inputLimit,
                       object.pivot, &pivot.source, &pivot.target, object.pivot + kPivotUnits, reset, flush, &status);
        output.cursor = reinterpret_cast<unsigned char *>(cursor);
        reset = false;
        if (status != U_BUFFER_OVERFLOW_ERROR)
            return U_SUCCESS(status);
        if (!GrowOutput(object, output, inputLength, static_cast<size_t>(ucnv_getMaxCharSize(target))))
            return false;
    }
}

// JIS X 0212 as two 7-bit bytes is EUC-JP's code set 3 without its single
// shift and high bits: 0x8F, row | 0x80, cell | 0x80. A pair outside
// 0x21-0x7E, or an odd last byte, becomes one replacement.
size_t TranslateJisX0212(const unsigned char *input, size_t length, size_t &position, char *chunk)
{
    size_t used = 0;
    while (position < length && used + 3 <= kChunkBytes) {
        const bool pair = position + 1 < length;
        const unsigned char row = input[position];
        const unsigned char cell = pair ? input[position + 1] : 0;
        if (pair && row >= 0x21 && row <= 0x7E && cell >= 0x21 && cell <= 0x7E) {
            chunk[used++] = static_cast<char>(0x8F);
            chunk[used++] = static_cast<char>(row | 0x80);
            chunk[used++] = static_cast<char>(cell | 0x80);
        } else {
            chunk[used++] = static_cast<char>(kEucJpIllegalByte);
        }
        position += pair ? 2 : 1;
    }
    return used;
}

size_t TranslatePcControls(const unsigned char *input, size_t length, size_t &position, char *chunk)
{
    size_t used = 0;
    while (position < length && used < kChunkBytes)
        chunk[used++] = static_cast<char>(kPcToIcu.to[input[position++]]);
    return used;
}

using Translator = size_t (*)(const unsigned char *, size_t, size_t &, char *);

bool PumpTranslated(ServicesObject &object, UConverter *source, UConverter *target, const unsigned char *input,
                    size_t length, Translator translate, Pivot &pivot, Output &output)
{
    char chunk[kChunkBytes];
    size_t position = 0;
    bool reset = true;
    do {
        const size_t used = translate(input, length, position, chunk);
        if (!Pump(object, source, target, chunk, chunk + used, reset, position >= length, pivot, output, length))
            return false;
        reset = false;
    } while (position < length);
    return true;
}

} // namespace

int ConvertString(tag_TPYAPIServices *services, uint32_t sourceCharSetId, ServicesBytes *input,
                  ServicesBytes *output, int replacement)
{
    if (!services || !input || !output)
        return 0;
    ServicesObject &object = Self(services);
    // The previous answer's buffer is no longer the caller's to read.
    if (object.ownCapacity > kOwnBufferKeep) {
        free(object.ownBuffer);
        object.ownBuffer = nullptr;
        object.ownCapacity = 0;
    }
    if (object.targetId == 0)
        return 0;
    const uint32_t group = object.services.lmbcsGroup;
    const bool jisX0212 = sourceCharSetId == QLCS_CHARSET_JIS_X0212;
    const int sourceSlot = SlotOf(jisX0212 ? QLCS_CHARSET_EUC_JP : sourceCharSetId, group);
    const int targetSlot = SlotOf(object.targetId, group);
    if (sourceSlot < 0 || targetSlot < 0)
        return 0;
    const size_t length = input->length;
    if (length > 0 && !input->bytes)
        return 0;
    if (length == 0) {
        output->length = 0;
        return 1;
    }
    const UChar replacementChar = replacement > 0 && replacement < 0x80 ? static_cast<UChar>(replacement) : u'?';
    UConverter *target = TargetConverter(object, targetSlot, replacementChar);
    UConverter *source = SourceConverter(object, sourceSlot);
    if (!target || !source)
        return 0;
    object.replacement = replacementChar;
    object.sourceSlot = sourceSlot;
    object.targetSlot = targetSlot;

    Output result{output->bytes, output->bytes, output->bytes ? output->bytes + output->length : nullptr, false};
    if (!result.start && !GrowOutput(object, result, length, static_cast<size_t>(ucnv_getMaxCharSize(target))))
        return 0;
    Pivot pivot{object.pivot, object.pivot};
    bool converted;
    if (jisX0212) {
        converted = PumpTranslated(object, source, target, input->bytes, length, TranslateJisX0212, pivot, result);
    } else if (RowAt(sourceSlot).rotatedControls) {
        converted = PumpTranslated(object, source, target, input->bytes, length, TranslatePcControls, pivot, result);
    } else {
        const char *bytes = reinterpret_cast<const char *>(input->bytes);
        converted = Pump(object, source, target, bytes, bytes + length, true, true, pivot, result, length);
    }
    if (!converted)
        return 0;
    if (RowAt(targetSlot).rotatedControls)
        for (unsigned char *byte = result.start; byte < result.cursor; ++byte)
            *byte = kIcuToPc.to[*byte];
    output->bytes = result.start;
    output->length = static_cast<uint32_t>(result.cursor - result.start);
    return 1;
}

void CloseConverters(ServicesObject &object)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (object.sources[slot])
            ucnv_close(object.sources[slot]);
        if (object.targets[slot])
            ucnv_close(object.targets[slot]);
        object.sources[slot] = nullptr;
        object.targets[slot] = nullptr;
    }
}

} // namespace qlutil
