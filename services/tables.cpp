// qlutil: building a set's tables from ICU's own converter. Bytes go to ICU
// in segments, many segments per call, with offsets, and a callback that
// writes a marker saying how many bytes each malformed sequence took; each
// segment ends in a byte that is no trail byte of any set, so every segment
// starts afresh and the first character at its start is what the table
// records. The encode table asks ICU for every code point it can map, also
// in one call with offsets.
#include "tables.h"

#include "charset_table.h"
#include "pc_controls.h"

#include <atomic>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uchar.h>
#include <unicode/uset.h>

namespace qlutil {
namespace {

// Noncharacters, which no table of ours decodes to: kMarkerBase + N marks a
// malformed sequence of N bytes.
constexpr UChar kMarkerBase = 0xFDD0;
// Stands for a malformed sequence whose length is outside 1 to 3. DecodeSegments gives up on the
// whole set when it meets this unit at the start of a segment.
constexpr UChar kMarkerUnsupported = 0xFDDF;
// Space: single in every set with tables, and a trail byte of none.
constexpr unsigned char kSeparator = 0x20;

// Replaces ICU's own handling of bad input, so a malformed sequence yields one unit that still
// tells its length. BuildTables installs it before BuildDecode runs, because DecodeSegments and
// IsLead both rely on it.
void MarkMalformed(const void *, UConverterToUnicodeArgs *args, const char *, int32_t length,
                   UConverterCallbackReason reason, UErrorCode *status)
{
    // Reasons above UCNV_IRREGULAR are reset, close and clone notices, not bad input. They arrive
    // from ucnv_resetToUnicode and ucnv_close too, and nothing may be written for them.
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    // A sequence of two bytes becomes 0xFDD2. The status must then be cleared, because ICU enters
    // the callback with the error already set: left alone, it would suppress the write below and
    // stop the conversion.
    const UChar marker = length >= 1 && length <= 3 ? static_cast<UChar>(kMarkerBase + length) : kMarkerUnsupported;
    *status = U_ZERO_ERROR;
    // The offset index 0 ties the marker to the first byte of the malformed sequence, which is how
    // DecodeSegments finds the segment it belongs to.
    ucnv_cbToUWriteUChars(args, &marker, 1, 0, status);
}

// The result for one segment. A two-byte character gives its code point and 2; a lead byte
// rejected alone gives kReplace1 and 1.
struct Event {
    uint32_t entry;    // code point or kReplaceN
    uint32_t consumed; // input bytes of the first character
};

// Owns the scratch memory of one build.
struct Scratch {
    unsigned char *input = nullptr;
    UChar *units = nullptr;
    int32_t *offsets = nullptr;
    Event *events = nullptr;
    // Counted in elements, not bytes, and passed to ICU as the limit of the output.
    size_t capacity = 0; // units and offsets

    ~Scratch()
    {
        free(input);
        free(units);
        free(offsets);
        free(events);
    }
    // Drops the old buffers and allocates new ones, so earlier input and events are gone and the
    // new contents are undefined until filled. After a failure some pointers may be null, which
    // the destructor's free accepts.
    bool Reserve(size_t inputBytes, size_t segments)
    {
        free(input);
        free(units);
        free(offsets);
        free(events);
        // Two units for each input byte plus a little slack; if a set ever needed more, ICU would
        // report an overflow and DecodeSegments would return false.
        capacity = inputBytes * 2 + 16;
        input = static_cast<unsigned char *>(malloc(inputBytes));
        units = static_cast<UChar *>(malloc(capacity * sizeof(UChar)));
        offsets = static_cast<int32_t *>(malloc(capacity * sizeof(int32_t)));
        events = static_cast<Event *>(malloc(segments * sizeof(Event)));
        return input && units && offsets && events;
    }
};

// Decodes scratch.input (segments of segmentLength bytes) in one call and
// fills scratch.events with the first character of each segment. False when
// ICU fails or a segment's start is not the start of exactly one character.
// A separated segment ends in kSeparator, which its first character must not
// take; otherwise the segment is the whole input.
bool DecodeSegments(UConverter *converter, Scratch &scratch, size_t segments, size_t segmentLength, bool separated)
{
    const size_t length = segments * segmentLength;
    ucnv_resetToUnicode(converter);
    UErrorCode status = U_ZERO_ERROR;
    const char *source = reinterpret_cast<const char *>(scratch.input);
    UChar *target = scratch.units;
    // Flushing makes ICU report a sequence cut off by the end of the input through the callback
    // instead of keeping it pending. The tests of a lead byte at the end of the input depend on
    // this.
    ucnv_toUnicode(converter, &target, scratch.units + scratch.capacity, &source, source + length, scratch.offsets,
                   true, &status);
    if (U_FAILURE(status) || source != reinterpret_cast<const char *>(scratch.input) + length) {
        return false;
    }
    const size_t count = static_cast<size_t>(target - scratch.units);
    for (size_t segment = 0; segment < segments; ++segment) {
        // Zero means that no character has been seen yet at the start of this segment, and the
        // last loop rejects a segment where it stays so.
        scratch.events[segment].consumed = 0;
    }
    // Walks the output units, using offsets to find the segment of each. With segments of 3 bytes,
    // a character at offset 0 and the separator at offset 2 give segment 0 a consumed count of 2 -
    // 0 = 2; the next segment begins at offset 3.
    for (size_t i = 0; i < count;) {
        const int32_t offset = scratch.offsets[i];
        if (offset < 0 || static_cast<size_t>(offset) >= length) {
            return false;
        }
        const size_t segment = static_cast<size_t>(offset) / segmentLength;
        // The separator and anything decoded after a short first character land here. With length
        // 3, offset 2 has remainder 2 and is skipped, while offset 3 starts segment 1.
        if (static_cast<size_t>(offset) % segmentLength != 0 || scratch.events[segment].consumed != 0) {
            ++i; // inside a segment, after its first character
            continue;
        }
        Event &event = scratch.events[segment];
        const UChar unit = scratch.units[i];
        size_t next = i + 1;
        // A marker carries its own length, so the next offset is not needed: 0xFDD1 gives
        // kReplaceBase + 1 and one consumed byte.
        if (unit >= kMarkerBase && unit <= kMarkerBase + 3) {
            event.entry = kReplaceBase + (unit - kMarkerBase);
            event.consumed = unit - kMarkerBase;
        } else if (unit == kMarkerUnsupported || (unit >= 0xDC00 && unit <= 0xDFFF)) {
            return false;
        } else {
            uint32_t codePoint = unit;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                // Both halves of a surrogate pair must come from the same input offset, or the two
                // units are not one character.
                if (next >= count || scratch.offsets[next] != offset || scratch.units[next] < 0xDC00 ||
                    scratch.units[next] > 0xDFFF) {
                    return false;
                }
                // For example, 0xD840 and 0xDC0B give 0x10000 + 0x10000 + 0x0B = U+2000B.
                codePoint = 0x10000 + ((unit - 0xD800u) << 10) + (scratch.units[next] - 0xDC00u);
                ++next;
            }
            // A table entry holds one code point, so a set that maps one sequence to several
            // cannot be put in tables.
            if (next < count && scratch.offsets[next] == offset) {
                return false; // more than one code point from one sequence
            }
            // The character reaches up to where the next one begins, or to the end of the input
            // for the last one.
            const size_t end = next < count ? static_cast<size_t>(scratch.offsets[next]) : length;
            if (end <= static_cast<size_t>(offset)) {
                return false;
            }
            event.entry = codePoint;
            event.consumed = static_cast<uint32_t>(end - static_cast<size_t>(offset));
        }
        i = next;
    }
    for (size_t segment = 0; segment < segments; ++segment) {
        const uint32_t consumed = scratch.events[segment].consumed;
        // In a separated segment of 3 bytes at most 2 may be consumed. A count of 3 would mean
        // that the separator was swallowed as a trail byte, and the segments would no longer be
        // independent.
        if (consumed == 0 || consumed > segmentLength - (separated ? 1 : 0)) {
            return false;
        }
    }
    return true;
}

// A decode entry in UTF-8 (see DecodeTable::utf8Single).
uint32_t Utf8Entry(uint32_t entry)
{
    // The top byte is the number of UTF-8 bytes and the first byte to write is the lowest one.
    // U+00E9 becomes 0x0200A9C3, that is C3 then A9, and U+4E2D becomes 0x03ADB8E4.
    if (entry < 0x80) {
        return (1u << 24) | entry;
    }
    if (entry < 0x800) {
        return (2u << 24) | (0xC0 | entry >> 6) | (0x80 | (entry & 0x3F)) << 8;
    }
    if (entry < 0x10000) {
        return (3u << 24) | (0xE0 | entry >> 12) | (0x80 | (entry >> 6 & 0x3F)) << 8 | (0x80 | (entry & 0x3F)) << 16;
    }
    // Four UTF-8 bytes do not fit beside the count, so a supplementary code point gets 0, meaning
    // no ready-made UTF-8 here.
    return 0;
}

// Tells whether ICU wants more input after these bytes: it must write nothing and hold exactly
// wantPending bytes back. A malformed sequence would have produced a marker and so fails the test.
// The bytes stay pending in the converter, which is why each conversion here starts with a reset.
bool IsLead(UConverter *converter, const unsigned char *bytes, size_t length, int32_t wantPending)
{
    ucnv_resetToUnicode(converter);
    UErrorCode status = U_ZERO_ERROR;
    UChar output[8];
    UChar *target = output;
    const char *source = reinterpret_cast<const char *>(bytes);
    // No flush here, unlike in DecodeSegments: with it, the unfinished sequence would be reported
    // as truncated instead of staying pending.
    ucnv_toUnicode(converter, &target, output + 8, &source, source + length, nullptr, false, &status);
    const int32_t pending = ucnv_toUCountPending(converter, &status);
    return U_SUCCESS(status) && target == output && pending == wantPending;
}

// Works in a fixed order: sort bytes into singles and leads, decode the singles, then leads at the
// end of input, pairs and triples. Later steps read kind and row from the first. On false the
// caller still owns whatever pairsOut points to.
bool BuildDecode(const CharSetRow &row, UConverter *converter, SetTables &tables, uint32_t *&pairsOut,
                 uint32_t *&triplesOut, size_t &bytes)
{
    // The tables are indexed by the caller's bytes, while ICU is fed its own. For a row with
    // rotated control characters the two differ, so each byte that comes from a table index goes
    // through this.
    auto icu = [&row](unsigned byte) -> unsigned char {
        return row.rotatedControls ? kPcToIcu.to[byte] : static_cast<unsigned char>(byte);
    };
    DecodeTable &decode = tables.decode;
    int pairLeads = 0;
    int tripleLead = -1;
    // A single-byte set cannot have lead bytes, so the probes below are skipped for it.
    const bool singleBytes = ucnv_getMaxCharSize(converter) == 1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        const unsigned char alone[1] = {icu(byte)};
        decode.kind[byte] = kByteSingle;
        if (!singleBytes && IsLead(converter, alone, 1, 1)) {
            // If ICU still waits after a second byte of 0xA1, the byte starts a sequence of three;
            // otherwise it is taken as the lead of a pair.
            const unsigned char two[2] = {icu(byte), 0xA1};
            if (IsLead(converter, two, 2, 2)) {
                if (tripleLead >= 0) {
                    return false; // one triple lead at most
                }
                tripleLead = static_cast<int>(byte);
                decode.kind[byte] = kByteTripleLead;
            } else {
                decode.kind[byte] = kBytePairLead;
                // Lead bytes get consecutive rows in the order they are found, so the pair table
                // holds no rows for other bytes. The entry for a pair is at pairs[row * 256 +
                // trail].
                decode.row[byte] = static_cast<uint16_t>(pairLeads++);
            }
        }
    }
    decode.multibyte = pairLeads > 0 || tripleLead >= 0;
    if (decode.multibyte && row.patchCount > 0) {
        return false; // a patch of a lead byte would need an entry that takes one byte
    }

    Scratch scratch;
    // Every byte before the separator: the single bytes.
    if (!scratch.Reserve(512, 256)) {
        return false;
    }
    // 256 segments of two bytes each fill the 512 bytes reserved above: the byte at 2 * byte, the
    // separator after it.
    for (unsigned byte = 0; byte < 256; ++byte) {
        scratch.input[2 * byte] = icu(byte);
        scratch.input[2 * byte + 1] = icu(kSeparator);
    }
    if (!DecodeSegments(converter, scratch, 256, 2, true)) {
        return false;
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        const Event event = scratch.events[byte];
        decode.single[byte] = kReplace1;
        // Lead bytes were decoded along with the rest, but their result before a separator is of
        // no use here; they keep kReplace1.
        if (decode.kind[byte] != kByteSingle) {
            continue;
        }
        if (event.consumed != 1) {
            return false;
        }
        decode.single[byte] = event.entry;
        // A patch fills in only where ICU finds the byte malformed and never overrides a mapping
        // of ICU. It is looked up by the ICU byte, not by the table index.
        if (event.entry == kReplace1) {
            if (const BytePatch *patch = FindPatchByByte(row, icu(byte))) {
                decode.single[byte] = patch->codePoint;
            }
        }
    }
    // A single-byte set is exempt: it has no trail bytes, so it does not matter there what the
    // separator decodes to.
    if (decode.multibyte && decode.single[kSeparator] != kSeparator) {
        return false; // the separator must be a character of its own
    }
    // The first flag needs all of 0x00 to 0x7F to decode to themselves; the second forgives the
    // control characters. A set that differs only at 0x1A has the second flag but not the first.
    decode.asciiIdentity = true;
    decode.printableIdentity = true;
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        const bool same = decode.kind[byte] == kByteSingle && decode.single[byte] == byte;
        decode.asciiIdentity = decode.asciiIdentity && same;
        decode.printableIdentity = decode.printableIdentity && (same || byte < 0x20 || byte == 0x7F);
    }

    // A lead byte as the last byte of the input.
    for (unsigned byte = 0; byte < 256; ++byte) {
        decode.leadAtEnd[byte] = kReplace1;
        // Indexed by the second byte of a triple, not by the lead. The triple step overwrites it;
        // a set without a triple lead keeps this value.
        decode.tripleAtEnd[byte] = kReplace1;
        if (decode.kind[byte] == kByteSingle) {
            continue;
        }
        // Reuses the buffers of the previous step with one segment of one byte and no separator.
        // The flush turns the lone lead into a marker, and anything else means that the byte was
        // misjudged as a lead.
        scratch.input[0] = icu(byte);
        if (!DecodeSegments(converter, scratch, 1, 1, false) || !IsReplacement(scratch.events[0].entry)) {
            return false;
        }
        decode.leadAtEnd[byte] = scratch.events[0].entry;
    }

    const size_t pairBytes = size_t(pairLeads) * 256 * sizeof(uint32_t);
    const size_t tripleBytes = tripleLead >= 0 ? size_t{256} * 256 * sizeof(uint32_t) : 0;
    // One allocation holds three tables in a row: pairs, then triples if there is a triple lead,
    // then the UTF-8 form of the pairs. The extra word keeps the size above zero for a single-byte
    // set, so null can only mean a lack of memory.
    uint32_t *pairs = static_cast<uint32_t *>(malloc(2 * pairBytes + tripleBytes + sizeof(uint32_t)));
    if (!pairs) {
        return false;
    }
    // Handed out before the steps below can fail, so that BuildTables can free it. triplesOut
    // points into the same allocation and must not be freed on its own.
    pairsOut = pairs;
    triplesOut = tripleLead >= 0 ? pairs + size_t(pairLeads) * 256 : nullptr;
    uint32_t *utf8Pairs = pairs + size_t(pairLeads) * 256 + tripleBytes / sizeof(uint32_t);
    bytes += 2 * pairBytes + tripleBytes;

    // Every lead byte before every byte, then the separator.
    if (pairLeads > 0) {
        if (!scratch.Reserve(size_t(pairLeads) * 256 * 3, size_t(pairLeads) * 256)) {
            return false;
        }
        for (unsigned lead = 0; lead < 256; ++lead) {
            if (decode.kind[lead] != kBytePairLead) {
                continue;
            }
            // Segments are laid out by row, so segment number row * 256 + trail is also the index
            // of its entry in pairs.
            unsigned char *segment = scratch.input + size_t(decode.row[lead]) * 256 * 3;
            for (unsigned trail = 0; trail < 256; ++trail) {
                segment[3 * trail] = icu(lead);
                segment[3 * trail + 1] = icu(trail);
                segment[3 * trail + 2] = icu(kSeparator);
            }
        }
        if (!DecodeSegments(converter, scratch, size_t(pairLeads) * 256, 3, true)) {
            return false;
        }
        for (size_t i = 0; i < size_t(pairLeads) * 256; ++i) {
            const Event event = scratch.events[i];
            // A real character must take both bytes. A replacement may take one, and then the
            // trail byte is decoded again as the start of the next character.
            if (event.consumed > 2 || (!IsReplacement(event.entry) && event.consumed != 2)) {
                return false;
            }
            pairs[i] = event.entry;
        }
    }

    if (tripleLead >= 0) {
        uint32_t *triples = triplesOut;
        const unsigned char lead = icu(static_cast<unsigned>(tripleLead));
        // A second byte that ICU does not keep pending after the lead ends
        // the lead there, whatever follows; only the rows of the other
        // second bytes are asked byte by byte.
        if (!scratch.Reserve(size_t{256} * 256 * 4, size_t{256} * 256)) {
            return false;
        }
        // The first round asks about each second byte with three-byte segments, and its results
        // are copied out before the second round reuses input and events. The buffers are already
        // sized for the worst case of the second round, 256 open rows.
        for (unsigned second = 0; second < 256; ++second) {
            scratch.input[3 * second] = lead;
            scratch.input[3 * second + 1] = icu(second);
            scratch.input[3 * second + 2] = icu(kSeparator);
        }
        if (!DecodeSegments(converter, scratch, 256, 3, true)) {
            return false;
        }
        unsigned open[256];
        size_t openCount = 0;
        for (unsigned second = 0; second < 256; ++second) {
            const unsigned char two[2] = {lead, icu(second)};
            const bool decided = !IsLead(converter, two, 2, 2);
            const uint32_t entry = scratch.events[second].entry;
            // When ICU decides after two bytes, the result must be a failure; a real character
            // there would mean that this lead also starts pairs.
            if (decided && !IsReplacement(entry)) {
                return false;
            }
            // The third byte plays no part once the sequence is decided, so the whole row gets one
            // entry. For an open row these values are provisional, and the second round replaces
            // them.
            for (unsigned third = 0; third < 256; ++third) {
                triples[second * 256 + third] = entry;
            }
            decode.tripleAtEnd[second] = entry;
            if (!decided) {
                // Rows are packed by their position in open, so segment i * 256 + third belongs to
                // second byte open[i], which need not equal i.
                open[openCount++] = second;
            }
        }
        for (size_t i = 0; i < openCount; ++i) {
            for (unsigned third = 0; third < 256; ++third) {
                unsigned char *segment = scratch.input + (i * 256 + third) * 4;
                segment[0] = lead;
                segment[1] = icu(open[i]);
                segment[2] = icu(third);
                segment[3] = icu(kSeparator);
            }
        }
        if (openCount > 0 && !DecodeSegments(converter, scratch, openCount * 256, 4, true)) {
            return false;
        }
        for (size_t i = 0; i < openCount; ++i) {
            for (unsigned third = 0; third < 256; ++third) {
                const Event event = scratch.events[i * 256 + third];
                // A character under the triple lead must take exactly three bytes; replacements
                // may be shorter.
                if (!IsReplacement(event.entry) && event.consumed != 3) {
                    return false;
                }
                triples[open[i] * 256 + third] = event.entry;
            }
        }
        // Holds when each failure with second and third byte in 0xA1 to 0xFE takes the full three
        // bytes. A single shorter replacement in that square clears it.
        decode.triplesWhole = true;
        for (unsigned second = 0xA1; second <= 0xFE; ++second) {
            for (unsigned third = 0xA1; third <= 0xFE; ++third) {
                const uint32_t entry = triples[second * 256 + third];
                decode.triplesWhole = decode.triplesWhole && (!IsReplacement(entry) || entry == kReplace3);
            }
        }
        // The triple lead and one more byte at the end of the input.
        for (size_t i = 0; i < openCount; ++i) {
            scratch.input[0] = lead;
            scratch.input[1] = icu(open[i]);
            // Only the open rows need this step: for a decided second byte the two-byte answer
            // does not depend on what follows. It overwrites the provisional value, which was
            // taken with a separator behind the two bytes.
            if (!DecodeSegments(converter, scratch, 1, 2, false) || !IsReplacement(scratch.events[0].entry)) {
                return false;
            }
            decode.tripleAtEnd[open[i]] = scratch.events[0].entry;
        }
    }
    decode.pairs = pairs;
    decode.triples = triplesOut;
    decode.utf8Pairs = utf8Pairs;
    // Computed last, from the finished single and pair entries, so patches are included. Lead
    // bytes get 0.
    for (unsigned byte = 0; byte < 256; ++byte) {
        decode.utf8Single[byte] = decode.kind[byte] == kByteSingle ? Utf8Entry(decode.single[byte]) : 0;
    }
    for (size_t i = 0; i < size_t(pairLeads) * 256; ++i) {
        utf8Pairs[i] = Utf8Entry(pairs[i]);
    }
    return true;
}

// The encode blocks, taken as code points are entered; block 0 is the
// shared empty one.
class BlockPool {
public:
    // Maps every block of 256 code points to block 0, so a code point reads as 0 until At gives
    // its block memory of its own.
    explicit BlockPool(EncodeTable &encode) : encode_(encode) { memset(encode.blockOf, 0, sizeof encode.blockOf); }
    ~BlockPool() { free(blocks_); }

    uint32_t Get(uint32_t c) const
    {
        // U+20AC reads cell 0xAC of the block recorded for 0x20. Before the first At there is no
        // memory at all, and the answer is 0 as well.
        return blocks_ ? blocks_[(size_t{encode_.blockOf[c >> 8]} << 8) | (c & 0xFF)] : 0;
    }
    // The entry of c, its block taken if it has none; null without memory.
    uint32_t *At(uint32_t c)
    {
        uint16_t &block = encode_.blockOf[c >> 8];
        if (block == 0) {
            // On the first call both counters are 0, so Grow runs, sets block 0 aside, and the
            // first block handed out is 1. Growing may move the memory, so a pointer from an
            // earlier At must not be used after this call.
            if (count_ == capacity_ && !Grow()) {
                return nullptr;
            }
            block = static_cast<uint16_t>(count_++);
        }
        return &blocks_[(size_t{block} << 8) | (c & 0xFF)];
    }
    uint32_t Count() const { return count_; }
    // Hands the blocks over, trimmed to their count.
    uint32_t *Release()
    {
        // Needs at least one block, which BuildEncode checks first. If trimming fails, the larger
        // memory is still valid and is used instead. Afterwards the caller owns the blocks and Get
        // answers 0 for everything, so later reads go through EncodeEntry.
        uint32_t *blocks = static_cast<uint32_t *>(realloc(blocks_, size_t{count_} * 256 * sizeof(uint32_t)));
        blocks = blocks ? blocks : blocks_;
        blocks_ = nullptr;
        return blocks;
    }

private:
    bool Grow()
    {
        const uint32_t capacity = capacity_ ? capacity_ * 2 : 16;
        uint32_t *grown = static_cast<uint32_t *>(realloc(blocks_, size_t{capacity} * 256 * sizeof(uint32_t)));
        if (!grown) {
            return false;
        }
        // realloc leaves the added part undefined, but a cell of 0 has to mean "no mapping", and
        // block 0 must stay all zero.
        memset(grown + size_t{capacity_} * 256, 0, size_t{capacity - capacity_} * 256 * sizeof(uint32_t));
        blocks_ = grown;
        capacity_ = capacity;
        // Keeps number 0 for the shared empty block; otherwise At would hand it out and unmapped
        // code points would read that block's entries.
        if (count_ == 0) {
            count_ = 1;
        }
        return true;
    }

    EncodeTable &encode_;
    uint32_t *blocks_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

// Code points as UTF-16 with, for each unit, the index of its code point.
struct Utf16Text {
    UChar *units = nullptr;
    int32_t *pointOfUnit = nullptr;
    size_t count = 0;

    ~Utf16Text()
    {
        free(units);
        free(pointOfUnit);
    }
    bool Make(const UChar32 *points, size_t pointCount)
    {
        // Two units for each code point is the worst case, and the extra bytes keep the request
        // above zero when there are none.
        units = static_cast<UChar *>(malloc(pointCount * 2 * sizeof(UChar) + 4));
        pointOfUnit = static_cast<int32_t *>(malloc(pointCount * 2 * sizeof(int32_t) + 4));
        if (!units || !pointOfUnit) {
            return false;
        }
        for (size_t i = 0; i < pointCount; ++i) {
            const UChar32 c = points[i];
            pointOfUnit[count] = static_cast<int32_t>(i);
            if (c < 0x10000) {
                units[count++] = static_cast<UChar>(c);
            } else {
                // 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves a subtraction from c. U+2000B
                // gives 0xD7C0 + 0x80 = 0xD840, then 0xDC0B; both units point back to the same
                // code point.
                units[count++] = static_cast<UChar>(0xD7C0 + (c >> 10));
                pointOfUnit[count] = static_cast<int32_t>(i);
                units[count++] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
            }
        }
        return true;
    }
};

// Every code point of set (no strings, no surrogates); null without memory.
UChar32 *PointsOf(const USet *set, size_t &count)
{
    count = 0;
    UChar32 *points = static_cast<UChar32 *>(malloc(size_t(uset_size(set)) * sizeof(UChar32) + 4));
    const int32_t items = uset_getItemCount(set);
    for (int32_t i = 0; points && i < items; ++i) {
        UChar32 start, end;
        UErrorCode status = U_ZERO_ERROR;
        // A result of 0 means a range of code points. A string, or an error, ends in null just as
        // a lack of memory does.
        if (uset_getItem(set, i, &start, &end, nullptr, 0, &status) != 0 || U_FAILURE(status)) {
            free(points);
            return nullptr;
        }
        for (UChar32 c = start; c <= end; ++c) {
            if (c < 0xD800 || c > 0xDFFF) {
                points[count++] = c;
            }
        }
    }
    return points;
}

// Converts the code points in one call; bytes[i] gets the bytes of
// points[i] (as an entry) or stays 0 when ICU wrote none for it.
bool EncodePoints(UConverter *converter, const UChar32 *points, size_t count, uint32_t *bytesOf)
{
    Utf16Text text;
    char *output = static_cast<char *>(malloc(count * 8 + 16));
    int32_t *offsets = static_cast<int32_t *>(malloc((count * 8 + 16) * sizeof(int32_t)));
    bool fine = output && offsets && text.Make(points, count);
    if (fine && count > 0) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(converter);
        char *target = output;
        const UChar *source = text.units;
        // The offsets that ICU writes count UTF-16 units of the source, not code points, hence the
        // step through pointOfUnit below.
        ucnv_fromUnicode(converter, &target, output + count * 8 + 16, &source, text.units + text.count, offsets, true,
                         &status);
        fine = U_SUCCESS(status);
        for (size_t i = 0; fine && i < static_cast<size_t>(target - output); ++i) {
            // Rejects an output byte that ICU does not tie to a source unit, since it could not be
            // credited to any code point.
            if (offsets[i] < 0 || static_cast<size_t>(offsets[i]) >= text.count) {
                fine = false;
                break;
            }
            uint32_t &entry = bytesOf[text.pointOfUnit[offsets[i]]];
            const uint32_t bytes = entry >> 24;
            // The count sits in the top byte and leaves room for three bytes below it.
            if (bytes >= 3) {
                fine = false; // longer than an entry holds
                break;
            }
            // Adds one byte at the low end, so the last byte is lowest, unlike in Utf8Entry.
            // Writing B0 A1 takes the entry from 0 to 0x010000B0 and then 0x0200B0A1. The array
            // must therefore start out zeroed.
            entry = ((bytes + 1) << 24) | ((entry & 0xFFFFFF) << 8) | static_cast<unsigned char>(output[i]);
        }
    }
    free(output);
    free(offsets);
    return fine;
}

// ICU's answer for every code point its converter can map, by block. Every
// other code point, default-ignorable ones included, is not representable:
// it becomes the substitution, as on the ICU path.
bool BuildEncode(const CharSetRow &row, UConverter *converter, EncodeTable &encode, uint32_t *&blocksOut,
                 size_t &bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    USet *set = uset_openEmpty();
    bool fine = set != nullptr;
    if (fine) {
        // Includes one-way fallbacks as well as round-trip mappings, so this is a list of
        // candidates; what ICU really writes for each is settled by EncodePoints.
        ucnv_getUnicodeSet(converter, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
        fine = U_SUCCESS(status);
    }
    // A mapping of a string of code points cannot live in a table.
    const int32_t items = fine ? uset_getItemCount(set) : 0;
    for (int32_t i = 0; fine && i < items; ++i) {
        UChar32 start, end;
        UChar string[4];
        status = U_ZERO_ERROR;
        fine = uset_getItem(set, i, &start, &end, string, 4, &status) == 0 && U_SUCCESS(status);
    }
    size_t mappedCount = 0;
    UChar32 *mapped = fine ? PointsOf(set, mappedCount) : nullptr;
    if (set) {
        uset_close(set);
    }
    // Zeroed because EncodePoints builds on the old value and leaves 0 for a code point without
    // output. The extra element avoids a request of size zero.
    uint32_t *mappedBytes = static_cast<uint32_t *>(calloc(mappedCount + 1, sizeof(uint32_t)));
    fine = fine && mapped && mappedBytes;
    if (fine) {
        status = U_ZERO_ERROR;
        // With the skip callback an unmapped code point writes no bytes. A substituting one would
        // write its substitution, and that would be recorded as a real mapping.
        ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
        fine = U_SUCCESS(status) && EncodePoints(converter, mapped, mappedCount, mappedBytes);
    }
    BlockPool pool(encode);
    for (size_t i = 0; fine && i < mappedCount; ++i) {
        uint32_t entry = mappedBytes[i];
        if (entry == 0) {
            continue; // a fallback that ICU does not use
        }
        if (row.rotatedControls) {
            uint32_t rotated = entry & 0xFF000000u;
            // Turns ICU's bytes back into the caller's, one position at a time, and leaves the
            // count in the top byte alone.
            for (int shift = 16; shift >= 0; shift -= 8) {
                rotated |= uint32_t{kIcuToPc.to[(entry >> shift) & 0xFF]} << shift;
            }
            entry = rotated;
        }
        uint32_t *slot = pool.At(static_cast<uint32_t>(mapped[i]));
        fine = slot != nullptr;
        if (fine) {
            *slot = entry;
        }
    }
    // Fills gaps only: a code point that ICU maps keeps its entry. The cell's bytes go in as they
    // are, without kIcuToPc, first byte highest, so 81 40 gives 0x02008140.
    for (uint8_t i = 0; fine && i < row.oneWayCount; ++i) {
        const OneWayCell &cell = row.oneWay[i];
        if (pool.Get(cell.codePoint) == 0) {
            uint32_t *slot = pool.At(cell.codePoint);
            fine = slot != nullptr;
            if (fine) {
                uint32_t entry = uint32_t{cell.length} << 24;
                for (uint8_t b = 0; b < cell.length; ++b) {
                    entry |= uint32_t{cell.bytes[b]} << (8 * (cell.length - 1 - b));
                }
                *slot = entry;
            }
        }
    }
    // Comes last, so ICU's mappings and then the one-way cells take precedence. A patch holds an
    // ICU byte, as in BuildDecode, and is turned back for rows with rotated control characters.
    for (uint8_t i = 0; fine && i < row.patchCount; ++i) {
        const uint32_t codePoint = row.patches[i].codePoint;
        const unsigned char byte = row.patches[i].byte;
        if (pool.Get(codePoint) == 0) {
            uint32_t *slot = pool.At(codePoint);
            fine = slot != nullptr;
            if (fine) {
                *slot = (1u << 24) | (row.rotatedControls ? kIcuToPc.to[byte] : byte);
            }
        }
    }
    free(mapped);
    free(mappedBytes);
    // With no block taken there is nothing to release, and Release must not be called.
    if (!fine || pool.Count() == 0) {
        return false;
    }
    encode.maxBytes = 0;
    bool foundUnmappable = false;
    // Has to run before Release, since Get reads the pool's own memory. The search stops at the
    // first match.
    for (uint32_t c = 0x80; c < 0x110000 && !foundUnmappable; ++c) {
        // ICU's own substituting callback writes nothing for a default-ignorable
        // code point, so the one it is asked about must be another.
        if ((c < 0xD800 || c > 0xDFFF) && pool.Get(c) == 0 && !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            encode.unmappable = c;
            foundUnmappable = true;
        }
    }
    const uint32_t blockCount = pool.Count();
    uint32_t *blocks = pool.Release();
    for (size_t i = 0; i < size_t{blockCount} * 256; ++i) {
        const uint8_t count = static_cast<uint8_t>(blocks[i] >> 24);
        encode.maxBytes = count > encode.maxBytes ? count : encode.maxBytes;
    }
    encode.blocks = blocks;
    // Ownership passes to the caller here, ahead of the checks that can still fail, so BuildTables
    // can free the blocks.
    blocksOut = blocks;
    bytes += size_t{blockCount} * 256 * sizeof(uint32_t);
    if (!foundUnmappable) {
        return false;
    }
    encode.asciiIdentity = true;
    encode.printableIdentity = true;
    for (uint32_t c = 0; c < 0x80; ++c) {
        // The letter A must encode as 0x01000041: one byte, equal to the code point.
        const bool same = EncodeEntry(encode, c) == ((1u << 24) | c);
        encode.asciiIdentity = encode.asciiIdentity && same;
        encode.printableIdentity = encode.printableIdentity && (same || c < 0x20 || c == 0x7F);
    }
    for (uint32_t c = 0; c < 0x800; ++c) {
        const uint32_t entry = EncodeEntry(encode, c);
        // The 0x100 bit says that a single byte exists, which keeps the byte 0x00 apart from no
        // mapping: U+0000 encoded as 00 is stored as 0x0100.
        encode.singleOfLow[c] = (entry >> 24) == 1 ? static_cast<uint16_t>(0x100 | (entry & 0xFF)) : 0;
    }
    encode.pairOfBmp = nullptr;
    // A set that never writes two bytes would get nothing but zeros here, so the 128 KiB are spent
    // only when needed.
    if (encode.maxBytes >= 2) {
        uint16_t *pairs = static_cast<uint16_t *>(malloc(0x10000 * sizeof(uint16_t)));
        if (!pairs) {
            return false;
        }
        for (uint32_t c = 0; c < 0x10000; ++c) {
            const uint32_t entry = EncodeEntry(encode, c);
            const unsigned char inOrder[2] = {static_cast<unsigned char>(entry >> 8),
                                              static_cast<unsigned char>(entry)};
            uint16_t pair = 0;
            if ((entry >> 24) == 2) {
                // Copied as bytes so that storing the 16-bit value writes them in the right order
                // on any byte order. For 0x0200B0A1 memory holds B0, then A1.
                memcpy(&pair, inOrder, 2);
            }
            pairs[c] = pair;
        }
        encode.pairOfBmp = pairs;
        bytes += 0x10000 * sizeof(uint16_t);
    }
    return true;
}

// Accepts null and half-built tables, whose unset pointers are null thanks to calloc. triples and
// utf8Pairs lie inside the pairs allocation and are not freed separately.
void FreeTables(SetTables *tables)
{
    if (tables) {
        free(const_cast<uint32_t *>(tables->decode.pairs));
        free(const_cast<uint32_t *>(tables->encode.blocks));
        free(const_cast<uint16_t *>(tables->encode.pairOfBmp));
        free(tables);
    }
}

uint64_t Now()
{
    // The monotonic clock does not jump when the system time is set, so the difference of two
    // readings is a true duration.
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Null when the set cannot be held in tables, or memory is short.
SetTables *BuildTables(int slot, bool &refused)
{
    const uint64_t started = Now();
    const CharSetRow &row = RowAt(slot);
    refused = false;
    // Zeroed memory matters: FreeTables may run before the pointers are filled in.
    SetTables *tables = static_cast<SetTables *>(calloc(1, sizeof(SetTables)));
    if (!tables) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(row.icuName, &status);
    if (U_SUCCESS(status)) {
        ucnv_setToUCallBack(converter, MarkMalformed, nullptr, nullptr, nullptr, &status);
    }
    size_t bytes = sizeof(SetTables);
    uint32_t *pairs = nullptr, *triples = nullptr, *blocks = nullptr;
    const bool decoded = U_SUCCESS(status) && BuildDecode(row, converter, *tables, pairs, triples, bytes);
    // Stored whether or not decoding succeeded, so that FreeTables finds the memory after a
    // failure; the same goes for blocks below.
    tables->decode.pairs = pairs;
    const bool built = decoded && BuildEncode(row, converter, tables->encode, blocks, bytes);
    tables->encode.blocks = blocks;
    if (converter) {
        ucnv_close(converter);
    }
    if (!built) {
        FreeTables(tables);
        // status covers only opening the converter and setting its callback. If those fail,
        // refused stays false and a later TablesOf tries again; a failure in either build step
        // sets it.
        refused = U_SUCCESS(status);
        return nullptr;
    }
    tables->bytes = bytes;
    tables->buildNanoseconds = Now() - started;
    return tables;
}

// These three are left out before any converter is opened, so TablesOf answers null for them.
bool HasTables(int slot)
{
    const uint32_t id = RowAt(slot).charSetId;
    return id != QLCS_CHARSET_LMBCS && id != QLCS_CHARSET_UTF8 && id != QLCS_CHARSET_UTF16;
}

// Null until a build succeeds. Once set, an entry is not replaced or freed here, so callers may
// keep the pointer that TablesOf returns.
std::atomic<const SetTables *> gTables[kSlotCount];
std::atomic<bool> gRefused[kSlotCount];

} // namespace

const SetTables *TablesOf(int slot)
{
    // Acquire pairs with the exchange below: a thread that sees the pointer also sees the filled
    // tables. The slot must be below kSlotCount.
    const SetTables *tables = gTables[slot].load(std::memory_order_acquire);
    // The refusal flag carries no other data, so relaxed order is enough; a thread that misses it
    // merely builds once more in vain.
    if (tables || !HasTables(slot) || gRefused[slot].load(std::memory_order_relaxed)) {
        return tables;
    }
    bool refused = false;
    SetTables *built = BuildTables(slot, refused);
    if (!built) {
        if (refused) {
            gRefused[slot].store(true, std::memory_order_relaxed);
        }
        return nullptr;
    }
    // A thread that loses the race drops its own copy and uses the winner's.
    const SetTables *expected = nullptr;
    // Nothing is locked, so several threads may build the same slot at once. A failed exchange
    // puts the winner's pointer in expected, and its acquire order makes those tables readable.
    if (!gTables[slot].compare_exchange_strong(expected, built, std::memory_order_acq_rel,
                                               std::memory_order_acquire)) {
        FreeTables(built);
        return expected;
    }
    return built;
}

} // namespace qlutil
