// qlutil: the ICU path. ICU converts; the adapter picks the converters,
// converts straight into the caller's buffer through the object's pivot,
// moves to a buffer of its own only when the result does not fit, and makes
// malformed input and unmappable characters come out as the replacement.
// It serves LMBCS, and is the reference the tables are built from and
// checked against.
#include "output.h"
#include "tables/pc_controls.h"
#include "services_object.h"

#include <stdlib.h>
#include <string.h>
#include <unicode/ucnv_cb.h>

namespace qlutil {
namespace {

// Bytes translated before ICU sees them are handed over in chunks this big.
constexpr size_t kChunkBytes = 3 * 512;

// A byte that EUC-JP never uses: ICU reports it as one illegal sequence.
constexpr unsigned char kEucJpIllegalByte = 0xFF;

struct Pivot {
    UChar *source;
    UChar *target;
};

// Source side: a malformed or unassigned sequence becomes the replacement
// character itself, which every target can write, UTF-16 and LMBCS included.
void ToUnicodeCallback(const void *context, UConverterToUnicodeArgs *args, const char *codeUnits, int32_t length,
                       UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason > UCNV_IRREGULAR) {
        return; // reset, close, clone: nothing to write
    }
    const ServicesObject &object = *static_cast<const ServicesObject *>(context);
    UChar written = object.replacement;
    if (length == 1) {
        const unsigned char byte = static_cast<unsigned char>(codeUnits[0]);
        if (const BytePatch *patch = FindPatchByByte(RowAt(object.sourceSlot), byte)) {
            written = patch->codePoint;
        }
    }
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &written, 1, 0, status);
}

// Target side: the bytes ICU's table lacks and the cells written one way,
// else ICU's substitution (the
// replacement set on the converter). The substitution is written here rather
// than by ICU's own substituting callback, which writes nothing for a
// default-ignorable code point (U+200B, U+FEFF, U+00AD, ...) and so would
// lose it without a word; here it is unmappable like any other character.
void FromUnicodeCallback(const void *context, UConverterFromUnicodeArgs *args, const UChar *, int32_t,
                         UChar32 codePoint, UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason > UCNV_IRREGULAR) {
        return; // reset, close, clone: nothing to write
    }
    *status = U_ZERO_ERROR;
    if (reason == UCNV_UNASSIGNED) {
        const ServicesObject &object = *static_cast<const ServicesObject *>(context);
        const CharSetRow &row = RowAt(object.targetSlot);
        if (const BytePatch *patch = FindPatchByCodePoint(row, static_cast<uint32_t>(codePoint))) {
            const char byte = static_cast<char>(patch->byte);
            ucnv_cbFromUWriteBytes(args, &byte, 1, 0, status);
            return;
        }
        if (const OneWayCell *cell = FindOneWayCell(row, static_cast<uint32_t>(codePoint))) {
            ucnv_cbFromUWriteBytes(args, reinterpret_cast<const char *>(cell->bytes), cell->length, 0, status);
            return;
        }
    }
    ucnv_cbFromUWriteSub(args, 0, status);
}

UConverter *SourceConverter(ServicesObject &object, int slot)
{
    if (object.sources[slot]) {
        return object.sources[slot];
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(RowAt(slot).icuName, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucnv_setToUCallBack(converter, ToUnicodeCallback, &object, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        ucnv_close(converter);
        return nullptr;
    }
    object.sources[slot] = converter;
    return converter;
}

} // namespace

UConverter *TargetConverter(ServicesObject &object, int slot, UChar replacement)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = object.targets[slot];
    if (!converter) {
        converter = ucnv_open(RowAt(slot).icuName, &status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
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

namespace {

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
        if (status != U_BUFFER_OVERFLOW_ERROR) {
            return U_SUCCESS(status);
        }
        if (!GrowOutput(object, output, inputLength, static_cast<size_t>(ucnv_getMaxCharSize(target)))) {
            return false;
        }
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
    while (position < length && used < kChunkBytes) {
        chunk[used++] = static_cast<char>(kPcToIcu.to[input[position++]]);
    }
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
        if (!Pump(object, source, target, chunk, chunk + used, reset, position >= length, pivot, output, length)) {
            return false;
        }
        reset = false;
    } while (position < length);
    return true;
}

// A surrogate that is not half of a pair is no character: the replacement.
void ReplaceLoneSurrogates(UChar *units, size_t count, UChar replacement)
{
    for (size_t i = 0; i < count; ++i) {
        const UChar unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF) {
            continue;
        }
        if (unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i; // a whole pair
            continue;
        }
        units[i] = replacement;
    }
}

// ICU's LMBCS decoder hands on a surrogate of LMBCS's Unicode group (0x14
// and a UTF-16 unit) alone, and its LMBCS encoder writes such a surrogate
// again, so "14 D8 58" followed by a cut-off unit would come out as a lone
// high surrogate with exit status 0. LMBCS text is therefore decoded whole
// into UTF-16 of our own, where a lone surrogate becomes the replacement as
// in every other source, and then encoded.
bool PumpLmbcsSource(ServicesObject &object, UConverter *source, UConverter *target, const unsigned char *input,
                     size_t length, Output &output)
{
    // One unit at most for each byte (a group byte and its character give one).
    const size_t capacity = length + 16;
    UChar *units = static_cast<UChar *>(malloc(capacity * sizeof(UChar)));
    if (!units) {
        return false;
    }
    ucnv_resetToUnicode(source);
    ucnv_resetFromUnicode(target);
    UErrorCode status = U_ZERO_ERROR;
    const char *bytes = reinterpret_cast<const char *>(input);
    UChar *decoded = units;
    ucnv_toUnicode(source, &decoded, units + capacity, &bytes, bytes + length, nullptr, true, &status);
    bool fine = U_SUCCESS(status);
    const size_t count = static_cast<size_t>(decoded - units);
    ReplaceLoneSurrogates(units, count, object.replacement);
    const UChar *next = units;
    const size_t maxCharSize = static_cast<size_t>(ucnv_getMaxCharSize(target));
    while (fine) {
        status = U_ZERO_ERROR;
        char *cursor = reinterpret_cast<char *>(output.cursor);
        ucnv_fromUnicode(target, &cursor, reinterpret_cast<char *>(output.limit), &next, units + count, nullptr, true,
                         &status);
        output.cursor = reinterpret_cast<unsigned char *>(cursor);
        if (status != U_BUFFER_OVERFLOW_ERROR) {
            fine = U_SUCCESS(status);
            break;
        }
        fine = GrowOutput(object, output, length, maxCharSize);
    }
    free(units);
    return fine;
}

} // namespace

bool ConvertWithIcu(ServicesObject &object, int sourceSlot, int targetSlot, bool jisX0212,
                    const unsigned char *input, size_t length, UChar replacement, Output &output)
{
    UConverter *target = TargetConverter(object, targetSlot, replacement);
    UConverter *source = SourceConverter(object, sourceSlot);
    if (!target || !source) {
        return false;
    }
    object.replacement = replacement;
    object.sourceSlot = sourceSlot;
    object.targetSlot = targetSlot;
    const size_t maxCharSize = static_cast<size_t>(ucnv_getMaxCharSize(target));
    // ICU's LMBCS encoder picks another group when its output buffer fills,
    // so the length of its answer would depend on the room given. LMBCS is
    // written into room of our own, large enough for the worst case, and
    // again into larger room should that ever fill; only a whole answer is
    // copied into the caller's buffer.
    const bool wholeFirst = RowAt(targetSlot).charSetId == QLCS_CHARSET_LMBCS;
    Output work = output;
    if (wholeFirst || !work.start) {
        work = Output{nullptr, nullptr, nullptr, false};
        if (!GrowOutput(object, work, length, maxCharSize)) {
            return false;
        }
    }
    for (;;) {
        const size_t capacity = object.ownCapacity;
        Pivot pivot{object.pivot, object.pivot};
        bool converted;
        if (jisX0212) {
            converted = PumpTranslated(object, source, target, input, length, TranslateJisX0212, pivot, work);
        } else if (RowAt(sourceSlot).charSetId == QLCS_CHARSET_LMBCS) {
            converted = PumpLmbcsSource(object, source, target, input, length, work);
        } else if (RowAt(sourceSlot).rotatedControls) {
            converted = PumpTranslated(object, source, target, input, length, TranslatePcControls, pivot, work);
        } else {
            const char *bytes = reinterpret_cast<const char *>(input);
            converted = Pump(object, source, target, bytes, bytes + length, true, true, pivot, work, length);
        }
        if (!converted) {
            return false;
        }
        if (!wholeFirst || object.ownCapacity == capacity) {
            break;
        }
        work.cursor = work.start; // the room grew during the conversion: convert again from the start
    }
    if (RowAt(targetSlot).rotatedControls) {
        for (unsigned char *byte = work.start; byte < work.cursor; ++byte) {
            *byte = kIcuToPc.to[*byte];
        }
    }
    const size_t written = static_cast<size_t>(work.cursor - work.start);
    if (wholeFirst && output.start && written <= static_cast<size_t>(output.limit - output.start)) {
        memcpy(output.start, work.start, written);
        output.cursor = output.start + written;
        return true;
    }
    output = work;
    return true;
}

void CloseConverters(ServicesObject &object)
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (object.sources[slot]) {
            ucnv_close(object.sources[slot]);
        }
        if (object.targets[slot]) {
            ucnv_close(object.targets[slot]);
        }
        object.sources[slot] = nullptr;
        object.targets[slot] = nullptr;
    }
}

} // namespace qlutil
