// qlutil: the table path. Each pair of a decoder and an encoder is a route
// (table_routes.h) that the one loop of kernel_loop.h runs; a route such as
// Shift-JIS to UTF-8 is a direct kernel with nothing in between, and UTF-8
// into a set with tables takes the best form the processor has.
#include "kernels/table_convert.h"

#include "output.h"
#include "tables/pc_controls.h"
#include "services_object.h"
#include "kernels/table_routes.h"
#include "tables/tables.h"
#include "kernels/utf8_to_tables_forms.h"

#include <atomic>
#include <string.h>
#include <unicode/ucnv.h>

namespace qlutil {
namespace {

template <class Decoder>
bool RunTo(ServicesObject &object, const Decoder &decoder, const TableEncoder *table, bool utf16,
           const unsigned char *input, size_t length, Output &output)
{
    if (table) {
        return RunKernel(object, GenericRoute<Decoder, TableEncoder>(decoder, *table), input, length, output);
    }
    if (utf16) {
        return RunKernel(object, GenericRoute<Decoder, Utf16Encoder>(decoder, Utf16Encoder{}), input, length, output);
    }
    return RunKernel(object, GenericRoute<Decoder, Utf8Encoder>(decoder, Utf8Encoder{}), input, length, output);
}

// ICU's substitution in a set for each replacement (1-127), as the ICU path
// writes it for a character the set lacks: asked of ICU once per set and
// replacement in the process, kept as the byte count in the top 8 bits and up
// to three bytes, first byte most significant; 0 until known. Every thread
// that asks stores the same value.
std::atomic<uint32_t> gSubstitutions[kSlotCount][128];

uint32_t AskIcuForSubstitution(int slot, uint32_t unmappable, UChar replacement)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(RowAt(slot).icuName, &status);
    if (U_FAILURE(status)) {
        return 0;
    }
    // As the ICU path sets up its target converters: the replacement as a
    // character, or as a byte where the set cannot write it.
    ucnv_setSubstString(converter, &replacement, 1, &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        const char byte = static_cast<char>(replacement);
        ucnv_setSubstChars(converter, &byte, 1, &status);
    }
    UChar units[2];
    int32_t unitCount = 0;
    if (unmappable < 0x10000) {
        units[unitCount++] = static_cast<UChar>(unmappable);
    } else {
        units[unitCount++] = codec::HighSurrogateOf(unmappable);
        units[unitCount++] = codec::LowSurrogateOf(unmappable);
    }
    char bytes[16];
    char *target = bytes;
    const UChar *source = units;
    status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, bytes + sizeof bytes, &source, units + unitCount, nullptr, true, &status);
    ucnv_close(converter);
    const size_t count = static_cast<size_t>(target - bytes);
    if (U_FAILURE(status) || count == 0 || count > 3) {
        return 0;
    }
    uint32_t packed = uint32_t(count) << 24;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        packed |= uint32_t{RowAt(slot).rotatedControls ? kIcuToPc.to[byte] : byte} << (8 * (count - 1 - i));
    }
    return packed;
}

// Puts the substitution of the slot's set for the replacement into the
// object; false when ICU gives none that a table can hold.
bool Substitution(ServicesObject &object, int slot, const EncodeTable &encode, UChar replacement)
{
    if (object.substLength && object.substSlot == slot && object.substReplacement == replacement) {
        return true;
    }
    object.substLength = 0;
    std::atomic<uint32_t> &known = gSubstitutions[slot][replacement & 0x7F];
    uint32_t packed = known.load(std::memory_order_relaxed);
    if (packed == 0) {
        packed = AskIcuForSubstitution(slot, encode.unmappable, replacement);
        if (packed == 0) {
            return false;
        }
        known.store(packed, std::memory_order_relaxed);
    }
    const size_t count = packed >> 24;
    memset(object.substBytes, 0, sizeof object.substBytes);
    for (size_t i = 0; i < count; ++i) {
        object.substBytes[i] = static_cast<unsigned char>(packed >> (8 * (count - 1 - i)));
    }
    object.substSlot = slot;
    object.substReplacement = replacement;
    object.substLength = static_cast<uint8_t>(count);
    return true;
}

} // namespace

TablePath ConvertWithTables(ServicesObject &object, int sourceSlot, int targetSlot, bool jisX0212,
                            const unsigned char *input, size_t length, UChar replacement, Output &output)
{
    const uint32_t sourceId = RowAt(sourceSlot).charSetId;
    const uint32_t targetId = RowAt(targetSlot).charSetId;
    const bool sourceUtf8 = sourceId == QLCS_CHARSET_UTF8, sourceUtf16 = sourceId == QLCS_CHARSET_UTF16;
    const bool targetUtf8 = targetId == QLCS_CHARSET_UTF8, targetUtf16 = targetId == QLCS_CHARSET_UTF16;
    const SetTables *sourceTables = sourceUtf8 || sourceUtf16 ? nullptr : TablesOf(sourceSlot);
    if (!sourceUtf8 && !sourceUtf16 && !sourceTables) {
        return TablePath::NotServed;
    }
    if (jisX0212 && (!sourceTables->decode.triples || !sourceTables->decode.triplesWhole)) {
        return TablePath::NotServed;
    }
    const SetTables *targetTables = targetUtf8 || targetUtf16 ? nullptr : TablesOf(targetSlot);
    if (!targetUtf8 && !targetUtf16 && !targetTables) {
        return TablePath::NotServed;
    }
    if (targetTables && !Substitution(object, targetSlot, targetTables->encode, replacement)) {
        return TablePath::NotServed;
    }
    if (!output.start && !GrowOutput(object, output, length, kMaxCharBytes)) {
        return TablePath::OutOfMemory;
    }
    const TableEncoder tableEncoder{targetTables ? &targetTables->encode : nullptr, object.substBytes,
                                    object.substLength};
    const TableEncoder *encoder = targetTables ? &tableEncoder : nullptr;
    bool converted;
    if (sourceUtf8 && encoder) {
        static const Utf8ToTablesFn utf8ToTables = BestUtf8ToTables();
        converted = utf8ToTables(object, *encoder, replacement, input, length, output);
    } else if (sourceUtf8 && targetUtf16) {
        converted = RunKernel(object, Utf8ToUtf16(replacement), input, length, output);
    } else if (sourceUtf8) {
        converted = RunTo(object, Utf8Decoder{replacement}, encoder, targetUtf16, input, length, output);
    } else if (sourceUtf16) {
        converted = RunTo(object, Utf16Decoder{replacement}, encoder, targetUtf16, input, length, output);
    } else if (jisX0212) {
        converted = RunTo(object, JisX0212Decoder{sourceTables->decode, replacement}, encoder, targetUtf16, input,
                          length, output);
    } else if (!encoder && !targetUtf16 && IsLittleEndian()) {
        // (The UTF-8 entries are stored as they lie in memory on little-endian machines.)
        const MultiByteDecoder decoder{sourceTables->decode, replacement};
        converted = sourceTables->decode.multibyte ? RunKernel(object, PairsToUtf8(decoder), input, length, output)
                                                   : RunKernel(object, SingleBytesToUtf8(decoder), input, length,
                                                               output);
    } else if (sourceTables->decode.multibyte) {
        converted = RunTo(object, MultiByteDecoder{sourceTables->decode, replacement}, encoder, targetUtf16, input,
                          length, output);
    } else {
        converted = RunTo(object, SingleByteDecoder{sourceTables->decode, replacement}, encoder, targetUtf16, input,
                          length, output);
    }
    return converted ? TablePath::Converted : TablePath::OutOfMemory;
}

} // namespace qlutil
