// qlutil: building a set's tables from ICU's own converter, one probe per
// function. Bytes go to ICU in segments, many segments per call, with
// offsets, and a callback that writes a marker saying how many bytes each
// malformed sequence took; each segment ends in a byte that is no trail byte
// of any set, so every segment starts afresh and the first character at its
// start is what the table records. The encode table asks ICU for every code
// point it can map, also in one call with offsets. Every block a build takes
// is owned (OwnedArray), so a probe that fails simply returns.
#include "tables/tables.h"

#include "charset_table.h"
#include "tables/lead_bytes.h"
#include "tables/pc_controls.h"
#include "../../byterules/scalar_codec.h"

#include <atomic>
#include <new>
#include <string.h>
#include <time.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uset.h>

namespace qlutil {
namespace {

// Noncharacters, which no table of ours decodes to: kMarkerBase + N marks a
// malformed sequence of N bytes.
constexpr UChar kMarkerBase = 0xFDD0;
constexpr UChar kMarkerUnsupported = 0xFDDF;
// Space: single in every set with tables, and a trail byte of none.
constexpr unsigned char kSeparator = 0x20;

template <class T>
OwnedArray<T> Allocate(size_t count)
{
    return OwnedArray<T>(static_cast<T *>(malloc(count ? count * sizeof(T) : 1)));
}

void MarkMalformed(const void *, UConverterToUnicodeArgs *args, const char *, int32_t length,
                   UConverterCallbackReason reason, UErrorCode *status)
{
    if (reason > UCNV_IRREGULAR) {
        return;
    }
    const UChar marker = length >= 1 && length <= 3 ? static_cast<UChar>(kMarkerBase + length) : kMarkerUnsupported;
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &marker, 1, 0, status);
}

// ICU's converter of a row, as the probes use it.
class Probe {
public:
    explicit Probe(const CharSetRow &row) : row_(row)
    {
        UErrorCode status = U_ZERO_ERROR;
        converter_ = ucnv_open(row.icuName, &status);
        if (U_SUCCESS(status)) {
            ucnv_setToUCallBack(converter_, MarkMalformed, nullptr, nullptr, nullptr, &status);
        }
        opened_ = U_SUCCESS(status);
    }
    ~Probe()
    {
        if (converter_) {
            ucnv_close(converter_);
        }
    }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    bool opened() const { return opened_; }
    UConverter *converter() const { return converter_; }
    const CharSetRow &row() const { return row_; }
    // A byte of ours as ICU's table has it (the PC code pages swap three controls).
    unsigned char Icu(unsigned byte) const
    {
        return row_.rotatedControls ? kPcToIcu.to[byte] : static_cast<unsigned char>(byte);
    }

private:
    const CharSetRow &row_;
    UConverter *converter_ = nullptr;
    bool opened_ = false;
};

struct Event {
    uint32_t entry;    // code point or kReplaceN
    uint32_t consumed; // input bytes of the first character
};

// The input of one probe, cut into segments, and ICU's answer for it.
struct Segments {
    OwnedArray<unsigned char> input;
    OwnedArray<UChar> units;
    OwnedArray<int32_t> offsets;
    OwnedArray<Event> events;
    size_t count = 0;    // segments
    size_t length = 0;   // bytes per segment
    size_t capacity = 0; // units and offsets

    bool Reserve(size_t segments, size_t segmentLength)
    {
        count = segments;
        length = segmentLength;
        capacity = segments * segmentLength * 2 + 16;
        input = Allocate<unsigned char>(segments * segmentLength);
        units = Allocate<UChar>(capacity);
        offsets = Allocate<int32_t>(capacity);
        events = Allocate<Event>(segments);
        return input && units && offsets && events;
    }
    unsigned char *Segment(size_t index) { return input.get() + index * length; }
};

// Decodes the segments in one call and fills their events with the first
// character of each. False when ICU fails or a segment's start is not the
// start of exactly one character. A separated segment ends in kSeparator,
// which its first character must not take; otherwise the segment is the
// whole input.
bool DecodeSegments(UConverter *converter, Segments &segments, bool separated)
{
    const size_t length = segments.count * segments.length;
    ucnv_resetToUnicode(converter);
    UErrorCode status = U_ZERO_ERROR;
    const char *source = reinterpret_cast<const char *>(segments.input.get());
    UChar *target = segments.units.get();
    ucnv_toUnicode(converter, &target, segments.units.get() + segments.capacity, &source, source + length,
                   segments.offsets.get(), true, &status);
    if (U_FAILURE(status) || source != reinterpret_cast<const char *>(segments.input.get()) + length) {
        return false;
    }
    const UChar *units = segments.units.get();
    const int32_t *offsets = segments.offsets.get();
    const size_t count = static_cast<size_t>(target - units);
    for (size_t segment = 0; segment < segments.count; ++segment) {
        segments.events[segment].consumed = 0;
    }
    for (size_t i = 0; i < count;) {
        const int32_t offset = offsets[i];
        if (offset < 0 || static_cast<size_t>(offset) >= length) {
            return false;
        }
        const size_t segment = static_cast<size_t>(offset) / segments.length;
        if (static_cast<size_t>(offset) % segments.length != 0 || segments.events[segment].consumed != 0) {
            ++i; // inside a segment, after its first character
            continue;
        }
        Event &event = segments.events[segment];
        const UChar unit = units[i];
        size_t next = i + 1;
        if (unit >= kMarkerBase && unit <= kMarkerBase + 3) {
            event.entry = kReplaceBase + (unit - kMarkerBase);
            event.consumed = unit - kMarkerBase;
        } else if (unit == kMarkerUnsupported || codec::IsLowSurrogate(unit)) {
            return false;
        } else {
            uint32_t codePoint = unit;
            if (codec::IsHighSurrogate(unit)) {
                if (next >= count || offsets[next] != offset || !codec::IsLowSurrogate(units[next])) {
                    return false;
                }
                codePoint = codec::CombineSurrogates(unit, units[next]);
                ++next;
            }
            if (next < count && offsets[next] == offset) {
                return false; // more than one code point from one sequence
            }
            const size_t end = next < count ? static_cast<size_t>(offsets[next]) : length;
            if (end <= static_cast<size_t>(offset)) {
                return false;
            }
            event.entry = codePoint;
            event.consumed = static_cast<uint32_t>(end - static_cast<size_t>(offset));
        }
        i = next;
    }
    for (size_t segment = 0; segment < segments.count; ++segment) {
        const uint32_t consumed = segments.events[segment].consumed;
        if (consumed == 0 || consumed > segments.length - (separated ? 1 : 0)) {
            return false;
        }
    }
    return true;
}

// A decode entry in UTF-8 (see DecodeTable::utf8Single).
uint32_t Utf8Entry(uint32_t entry)
{
    if (entry >= 0x10000) {
        return 0; // replacements too
    }
    unsigned char bytes[4];
    const size_t count = codec::EncodeUtf8(entry, bytes);
    uint32_t packed = uint32_t(count) << 24;
    for (size_t i = 0; i < count; ++i) {
        packed |= uint32_t{bytes[i]} << (8 * i);
    }
    return packed;
}

bool KeepsPending(UConverter *converter, const unsigned char *bytes, size_t length, int32_t wantPending)
{
    ucnv_resetToUnicode(converter);
    UErrorCode status = U_ZERO_ERROR;
    UChar output[8];
    UChar *target = output;
    const char *source = reinterpret_cast<const char *>(bytes);
    ucnv_toUnicode(converter, &target, output + 8, &source, source + length, nullptr, false, &status);
    const int32_t pending = ucnv_toUCountPending(converter, &status);
    return U_SUCCESS(status) && target == output && pending == wantPending;
}

// ---- decode probes

// The kind of every byte: the lead bytes (probed once for the set, see
// LeadBytesOf) begin a pair, or a triple when ICU keeps the lead and 0xA1
// pending together. One triple lead at most.
bool ProbeByteKinds(const Probe &probe, const LeadBytes &leadBytes, DecodeTable &decode, int &pairLeads,
                    int &tripleLead)
{
    pairLeads = 0;
    tripleLead = -1;
    for (unsigned byte = 0; byte < 256; ++byte) {
        decode.kind[byte] = kByteSingle;
        if (!leadBytes.lead[byte]) {
            continue;
        }
        const unsigned char two[2] = {probe.Icu(byte), 0xA1};
        if (KeepsPending(probe.converter(), two, 2, 2)) {
            if (tripleLead >= 0) {
                return false;
            }
            tripleLead = static_cast<int>(byte);
            decode.kind[byte] = kByteTripleLead;
        } else {
            decode.kind[byte] = kBytePairLead;
            decode.row[byte] = static_cast<uint16_t>(pairLeads++);
        }
    }
    decode.multibyte = pairLeads > 0 || tripleLead >= 0;
    // A patch of a lead byte would need an entry that takes one byte.
    return !(decode.multibyte && probe.row().patchCount > 0);
}

// Every single byte before the separator, and what the ASCII range reads as.
bool ProbeSingles(const Probe &probe, DecodeTable &decode)
{
    Segments segments;
    if (!segments.Reserve(256, 2)) {
        return false;
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        segments.Segment(byte)[0] = probe.Icu(byte);
        segments.Segment(byte)[1] = probe.Icu(kSeparator);
    }
    if (!DecodeSegments(probe.converter(), segments, true)) {
        return false;
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        const Event event = segments.events[byte];
        decode.single[byte] = kReplace1;
        if (decode.kind[byte] != kByteSingle) {
            continue;
        }
        if (event.consumed != 1) {
            return false;
        }
        decode.single[byte] = event.entry;
        if (event.entry == kReplace1) {
            if (const BytePatch *patch = FindPatchByByte(probe.row(), probe.Icu(byte))) {
                decode.single[byte] = patch->codePoint;
            }
        }
    }
    if (decode.multibyte && decode.single[kSeparator] != kSeparator) {
        return false; // the separator must be a character of its own
    }
    decode.asciiIdentity = true;
    decode.printableIdentity = true;
    for (unsigned byte = 0; byte < 0x80; ++byte) {
        const bool same = decode.kind[byte] == kByteSingle && decode.single[byte] == byte;
        decode.asciiIdentity = decode.asciiIdentity && same;
        decode.printableIdentity = decode.printableIdentity && (same || byte < 0x20 || byte == 0x7F);
    }
    return true;
}

// A lead byte as the last byte of the input.
bool ProbeLeadsAtEnd(const Probe &probe, DecodeTable &decode)
{
    Segments segments;
    if (!segments.Reserve(1, 1)) {
        return false;
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        decode.leadAtEnd[byte] = kReplace1;
        decode.tripleAtEnd[byte] = kReplace1;
        if (decode.kind[byte] == kByteSingle) {
            continue;
        }
        segments.Segment(0)[0] = probe.Icu(byte);
        if (!DecodeSegments(probe.converter(), segments, false) || !IsReplacement(segments.events[0].entry)) {
            return false;
        }
        decode.leadAtEnd[byte] = segments.events[0].entry;
    }
    return true;
}

// Every pair lead before every byte, then the separator.
bool ProbePairs(const Probe &probe, const DecodeTable &decode, int pairLeads, uint32_t *pairs)
{
    const size_t count = size_t(pairLeads) * 256;
    if (count == 0) {
        return true;
    }
    Segments segments;
    if (!segments.Reserve(count, 3)) {
        return false;
    }
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (decode.kind[lead] != kBytePairLead) {
            continue;
        }
        for (unsigned trail = 0; trail < 256; ++trail) {
            unsigned char *segment = segments.Segment(size_t(decode.row[lead]) * 256 + trail);
            segment[0] = probe.Icu(lead);
            segment[1] = probe.Icu(trail);
            segment[2] = probe.Icu(kSeparator);
        }
    }
    if (!DecodeSegments(probe.converter(), segments, true)) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const Event event = segments.events[i];
        if (event.consumed > 2 || (!IsReplacement(event.entry) && event.consumed != 2)) {
            return false;
        }
        pairs[i] = event.entry;
    }
    return true;
}

// The triple lead and every second byte: a second byte that ICU does not
// keep pending after the lead ends the lead there, whatever follows, so
// only the rows of the other second bytes are asked byte by byte; then the
// lead and one more byte at the end of the input.
bool ProbeTriples(const Probe &probe, unsigned tripleLead, DecodeTable &decode, uint32_t *triples)
{
    const unsigned char lead = probe.Icu(tripleLead);
    Segments rows;
    if (!rows.Reserve(256, 3)) {
        return false;
    }
    for (unsigned second = 0; second < 256; ++second) {
        unsigned char *segment = rows.Segment(second);
        segment[0] = lead;
        segment[1] = probe.Icu(second);
        segment[2] = probe.Icu(kSeparator);
    }
    if (!DecodeSegments(probe.converter(), rows, true)) {
        return false;
    }
    unsigned open[256];
    size_t openCount = 0;
    for (unsigned second = 0; second < 256; ++second) {
        const unsigned char two[2] = {lead, probe.Icu(second)};
        const bool decided = !KeepsPending(probe.converter(), two, 2, 2);
        const uint32_t entry = rows.events[second].entry;
        if (decided && !IsReplacement(entry)) {
            return false;
        }
        for (unsigned third = 0; third < 256; ++third) {
            triples[second * 256 + third] = entry;
        }
        decode.tripleAtEnd[second] = entry;
        if (!decided) {
            open[openCount++] = second;
        }
    }
    if (openCount > 0) {
        Segments cells;
        if (!cells.Reserve(openCount * 256, 4)) {
            return false;
        }
        for (size_t i = 0; i < openCount; ++i) {
            for (unsigned third = 0; third < 256; ++third) {
                unsigned char *segment = cells.Segment(i * 256 + third);
                segment[0] = lead;
                segment[1] = probe.Icu(open[i]);
                segment[2] = probe.Icu(third);
                segment[3] = probe.Icu(kSeparator);
            }
        }
        if (!DecodeSegments(probe.converter(), cells, true)) {
            return false;
        }
        for (size_t i = 0; i < openCount; ++i) {
            for (unsigned third = 0; third < 256; ++third) {
                const Event event = cells.events[i * 256 + third];
                if (!IsReplacement(event.entry) && event.consumed != 3) {
                    return false;
                }
                triples[open[i] * 256 + third] = event.entry;
            }
        }
    }
    decode.triplesWhole = true;
    for (unsigned second = 0xA1; second <= 0xFE; ++second) {
        for (unsigned third = 0xA1; third <= 0xFE; ++third) {
            const uint32_t entry = triples[second * 256 + third];
            decode.triplesWhole = decode.triplesWhole && (!IsReplacement(entry) || entry == kReplace3);
        }
    }
    Segments atEnd;
    if (!atEnd.Reserve(1, 2)) {
        return false;
    }
    for (size_t i = 0; i < openCount; ++i) {
        atEnd.Segment(0)[0] = lead;
        atEnd.Segment(0)[1] = probe.Icu(open[i]);
        if (!DecodeSegments(probe.converter(), atEnd, false) || !IsReplacement(atEnd.events[0].entry)) {
            return false;
        }
        decode.tripleAtEnd[open[i]] = atEnd.events[0].entry;
    }
    return true;
}

bool BuildDecode(const Probe &probe, const LeadBytes &leadBytes, SetTables &tables)
{
    DecodeTable &decode = tables.decode;
    int pairLeads = 0, tripleLead = -1;
    if (!ProbeByteKinds(probe, leadBytes, decode, pairLeads, tripleLead) || !ProbeSingles(probe, decode) ||
        !ProbeLeadsAtEnd(probe, decode)) {
        return false;
    }
    // One block: the pairs, the triples, and the pairs in UTF-8.
    const size_t pairEntries = size_t(pairLeads) * 256;
    const size_t tripleEntries = tripleLead >= 0 ? size_t{256} * 256 : 0;
    tables.decodeEntries = Allocate<uint32_t>(2 * pairEntries + tripleEntries + 1);
    if (!tables.decodeEntries) {
        return false;
    }
    uint32_t *pairs = tables.decodeEntries.get();
    uint32_t *triples = tripleLead >= 0 ? pairs + pairEntries : nullptr;
    uint32_t *utf8Pairs = pairs + pairEntries + tripleEntries;
    tables.bytes += (2 * pairEntries + tripleEntries) * sizeof(uint32_t);
    if (!ProbePairs(probe, decode, pairLeads, pairs) ||
        (triples && !ProbeTriples(probe, static_cast<unsigned>(tripleLead), decode, triples))) {
        return false;
    }
    decode.pairs = pairs;
    decode.triples = triples;
    decode.utf8Pairs = utf8Pairs;
    for (unsigned byte = 0; byte < 256; ++byte) {
        decode.utf8Single[byte] = decode.kind[byte] == kByteSingle ? Utf8Entry(decode.single[byte]) : 0;
    }
    for (size_t i = 0; i < pairEntries; ++i) {
        utf8Pairs[i] = Utf8Entry(pairs[i]);
    }
    return true;
}

// ---- encode probes

// The encode blocks, taken as code points are entered; block 0 is the
// shared empty one.
class BlockPool {
public:
    explicit BlockPool(EncodeTable &encode) : encode_(encode) { memset(encode.blockOf, 0, sizeof encode.blockOf); }

    uint32_t Get(uint32_t c) const
    {
        return blocks_ ? blocks_[(size_t{encode_.blockOf[c >> 8]} << 8) | (c & 0xFF)] : 0;
    }
    // Enters the entry of c, taking its block if it has none; false without memory.
    bool Set(uint32_t c, uint32_t entry)
    {
        uint16_t &block = encode_.blockOf[c >> 8];
        if (block == 0) {
            if (count_ == capacity_ && !Grow()) {
                return false;
            }
            block = static_cast<uint16_t>(count_++);
        }
        blocks_[(size_t{block} << 8) | (c & 0xFF)] = entry;
        return true;
    }
    // Enters c only where it has no entry yet.
    bool SetIfEmpty(uint32_t c, uint32_t entry) { return Get(c) != 0 || Set(c, entry); }
    uint32_t Count() const { return count_; }
    // Hands the blocks over, trimmed to their count.
    OwnedArray<uint32_t> Release()
    {
        if (void *trimmed = realloc(blocks_.get(), size_t{count_} * 256 * sizeof(uint32_t))) {
            blocks_.release();
            blocks_.reset(static_cast<uint32_t *>(trimmed));
        }
        return std::move(blocks_);
    }

private:
    bool Grow()
    {
        const uint32_t capacity = capacity_ ? capacity_ * 2 : 16;
        uint32_t *grown = static_cast<uint32_t *>(realloc(blocks_.get(), size_t{capacity} * 256 * sizeof(uint32_t)));
        if (!grown) {
            return false;
        }
        blocks_.release();
        blocks_.reset(grown);
        memset(grown + size_t{capacity_} * 256, 0, size_t{capacity - capacity_} * 256 * sizeof(uint32_t));
        capacity_ = capacity;
        if (count_ == 0) {
            count_ = 1;
        }
        return true;
    }

    EncodeTable &encode_;
    OwnedArray<uint32_t> blocks_;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

// Every code point that ICU's converter maps (round trip or fallback), no
// surrogates; false when the set maps a string (which no table can hold) or
// memory is short.
bool MappedPoints(UConverter *converter, OwnedArray<UChar32> &points, size_t &count)
{
    count = 0;
    USet *set = uset_openEmpty();
    if (!set) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucnv_getUnicodeSet(converter, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
    bool fine = U_SUCCESS(status);
    const int32_t items = fine ? uset_getItemCount(set) : 0;
    points = Allocate<UChar32>(fine ? size_t(uset_size(set)) : 0);
    fine = fine && points;
    for (int32_t i = 0; fine && i < items; ++i) {
        UChar32 start, end;
        UChar string[4];
        status = U_ZERO_ERROR;
        fine = uset_getItem(set, i, &start, &end, string, 4, &status) == 0 && U_SUCCESS(status);
        for (UChar32 c = start; fine && c <= end; ++c) {
            if (!codec::IsSurrogate(static_cast<uint32_t>(c))) {
                points[count++] = c;
            }
        }
    }
    uset_close(set);
    return fine;
}

// Converts the code points in one call; bytesOf[i] gets the bytes of
// points[i] (as an entry) or stays 0 when ICU wrote none for it.
bool EncodePoints(UConverter *converter, const UChar32 *points, size_t count, uint32_t *bytesOf)
{
    const size_t room = count * 8 + 16;
    OwnedArray<char> output = Allocate<char>(room);
    OwnedArray<int32_t> offsets = Allocate<int32_t>(room);
    // The code points as UTF-16, with the index of its code point for each unit.
    OwnedArray<UChar> units = Allocate<UChar>(count * 2 + 2);
    OwnedArray<int32_t> pointOfUnit = Allocate<int32_t>(count * 2 + 2);
    if (!output || !offsets || !units || !pointOfUnit) {
        return false;
    }
    size_t unitCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t c = static_cast<uint32_t>(points[i]);
        pointOfUnit[unitCount] = static_cast<int32_t>(i);
        if (c < 0x10000) {
            units[unitCount++] = static_cast<UChar>(c);
        } else {
            units[unitCount++] = static_cast<UChar>(codec::HighSurrogateOf(c));
            pointOfUnit[unitCount] = static_cast<int32_t>(i);
            units[unitCount++] = static_cast<UChar>(codec::LowSurrogateOf(c));
        }
    }
    if (count == 0) {
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    ucnv_resetFromUnicode(converter);
    char *target = output.get();
    const UChar *source = units.get();
    ucnv_fromUnicode(converter, &target, output.get() + room, &source, units.get() + unitCount, offsets.get(), true,
                     &status);
    if (U_FAILURE(status)) {
        return false;
    }
    for (size_t i = 0; i < static_cast<size_t>(target - output.get()); ++i) {
        if (offsets[i] < 0 || static_cast<size_t>(offsets[i]) >= unitCount) {
            return false;
        }
        uint32_t &entry = bytesOf[pointOfUnit[offsets[i]]];
        const uint32_t bytes = entry >> 24;
        if (bytes >= 3) {
            return false; // longer than an entry holds
        }
        entry = ((bytes + 1) << 24) | ((entry & 0xFFFFFF) << 8) | static_cast<unsigned char>(output[i]);
    }
    return true;
}

// ICU's answer for every code point its converter maps, with the controls
// swapped back, then the one-way cells and the byte patches where ICU has no
// answer. Every other code point, default-ignorable ones included, is not
// representable: it becomes the substitution, as on the ICU path.
bool ProbeEncodeEntries(const Probe &probe, BlockPool &pool)
{
    OwnedArray<UChar32> mapped;
    size_t mappedCount = 0;
    if (!MappedPoints(probe.converter(), mapped, mappedCount)) {
        return false;
    }
    OwnedArray<uint32_t> mappedBytes = Allocate<uint32_t>(mappedCount);
    if (!mappedBytes) {
        return false;
    }
    memset(mappedBytes.get(), 0, mappedCount * sizeof(uint32_t));
    if (!EncodePoints(probe.converter(), mapped.get(), mappedCount, mappedBytes.get())) {
        return false;
    }
    const CharSetRow &row = probe.row();
    for (size_t i = 0; i < mappedCount; ++i) {
        uint32_t entry = mappedBytes[i];
        if (entry == 0) {
            continue; // a fallback that ICU does not use
        }
        if (row.rotatedControls) {
            uint32_t rotated = entry & 0xFF000000u;
            for (int shift = 16; shift >= 0; shift -= 8) {
                rotated |= uint32_t{kIcuToPc.to[(entry >> shift) & 0xFF]} << shift;
            }
            entry = rotated;
        }
        if (!pool.Set(static_cast<uint32_t>(mapped[i]), entry)) {
            return false;
        }
    }
    for (uint8_t i = 0; i < row.oneWayCount; ++i) {
        const OneWayCell &cell = row.oneWay[i];
        uint32_t entry = uint32_t{cell.length} << 24;
        for (uint8_t b = 0; b < cell.length; ++b) {
            entry |= uint32_t{cell.bytes[b]} << (8 * (cell.length - 1 - b));
        }
        if (!pool.SetIfEmpty(cell.codePoint, entry)) {
            return false;
        }
    }
    for (uint8_t i = 0; i < row.patchCount; ++i) {
        const unsigned char byte = row.patches[i].byte;
        if (!pool.SetIfEmpty(row.patches[i].codePoint, (1u << 24) | (row.rotatedControls ? kIcuToPc.to[byte] : byte))) {
            return false;
        }
    }
    return pool.Count() > 0;
}

// What the kernels read beside the blocks: the longest entry, some code
// point ICU substitutes (for asking it what the substitution is), the ASCII
// identities, and the direct tables of low code points and of pairs.
bool DeriveEncodeViews(SetTables &tables)
{
    EncodeTable &encode = tables.encode;
    bool foundUnmappable = false;
    for (uint32_t c = 0x80; c < 0x110000 && !foundUnmappable; ++c) {
        // ICU's own substituting callback writes nothing for a default-ignorable
        // code point, so the one it is asked about must be another.
        if (!codec::IsSurrogate(c) && EncodeEntry(encode, c) == 0 &&
            !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
            encode.unmappable = c;
            foundUnmappable = true;
        }
    }
    if (!foundUnmappable) {
        return false;
    }
    encode.asciiIdentity = true;
    encode.printableIdentity = true;
    for (uint32_t c = 0; c < 0x80; ++c) {
        const bool same = EncodeEntry(encode, c) == ((1u << 24) | c);
        encode.asciiIdentity = encode.asciiIdentity && same;
        encode.printableIdentity = encode.printableIdentity && (same || c < 0x20 || c == 0x7F);
    }
    for (uint32_t c = 0; c < 0x800; ++c) {
        const uint32_t entry = EncodeEntry(encode, c);
        encode.singleOfLow[c] = (entry >> 24) == 1 ? static_cast<uint16_t>(0x100 | (entry & 0xFF)) : 0;
    }
    encode.pairOfBmp = nullptr;
    if (encode.maxBytes < 2) {
        return true;
    }
    tables.encodePairs = Allocate<uint16_t>(0x10000);
    if (!tables.encodePairs) {
        return false;
    }
    uint16_t *pairs = tables.encodePairs.get();
    for (uint32_t c = 0; c < 0x10000; ++c) {
        const uint32_t entry = EncodeEntry(encode, c);
        const unsigned char inOrder[2] = {static_cast<unsigned char>(entry >> 8), static_cast<unsigned char>(entry)};
        uint16_t pair = 0;
        if ((entry >> 24) == 2) {
            memcpy(&pair, inOrder, 2);
        }
        pairs[c] = pair;
    }
    encode.pairOfBmp = pairs;
    tables.bytes += 0x10000 * sizeof(uint16_t);
    return true;
}

bool BuildEncode(const Probe &probe, SetTables &tables)
{
    EncodeTable &encode = tables.encode;
    BlockPool pool(encode);
    if (!ProbeEncodeEntries(probe, pool)) {
        return false;
    }
    const uint32_t blockCount = pool.Count();
    tables.encodeBlocks = pool.Release();
    encode.blocks = tables.encodeBlocks.get();
    tables.bytes += size_t{blockCount} * 256 * sizeof(uint32_t);
    encode.maxBytes = 0;
    for (size_t i = 0; i < size_t{blockCount} * 256; ++i) {
        const uint8_t count = static_cast<uint8_t>(encode.blocks[i] >> 24);
        encode.maxBytes = count > encode.maxBytes ? count : encode.maxBytes;
    }
    return DeriveEncodeViews(tables);
}

uint64_t Now()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

// Null when the set cannot be held in tables (refused then says so), or
// memory is short.
std::unique_ptr<SetTables> BuildTables(int slot, const LeadBytes &leadBytes, bool &refused)
{
    const uint64_t started = Now();
    refused = false;
    std::unique_ptr<SetTables> tables(new (std::nothrow) SetTables{});
    if (!tables) {
        return nullptr;
    }
    tables->bytes = sizeof(SetTables);
    const Probe probe(RowAt(slot));
    if (!probe.opened()) {
        return nullptr;
    }
    if (!BuildDecode(probe, leadBytes, *tables) || !BuildEncode(probe, *tables)) {
        refused = true;
        return nullptr;
    }
    tables->buildNanoseconds = Now() - started;
    return tables;
}

bool HasTables(int slot)
{
    const uint32_t id = RowAt(slot).charSetId;
    return id != QLCS_CHARSET_LMBCS && id != QLCS_CHARSET_UTF8 && id != QLCS_CHARSET_UTF16;
}

// ---- the per-set cache

struct SetCache {
    std::atomic<const LeadBytes *> leadBytes{nullptr};
    std::atomic<const SetTables *> tables{nullptr};
    std::atomic<bool> refused{false}; // the set cannot be held in tables
};
SetCache gCache[kSlotCount];

std::atomic<PublishHook> gPublishHook{nullptr};
std::atomic<void *> gPublishHookContext{nullptr};

// Publishes built in cell unless another thread did first; either way the
// answer every thread uses from now on.
template <class T>
const T *Publish(int slot, std::atomic<const T *> &cell, std::unique_ptr<T> built)
{
    const T *expected = nullptr;
    if (!cell.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
        return expected; // built, this thread's own copy, is dropped
    }
    const T *published = built.release();
    if (const PublishHook hook = gPublishHook.load(std::memory_order_acquire)) {
        hook(slot, gPublishHookContext.load(std::memory_order_acquire));
    }
    return published;
}

} // namespace

const LeadBytes *LeadBytesOf(int slot)
{
    if (const LeadBytes *published = gCache[slot].leadBytes.load(std::memory_order_acquire)) {
        return published;
    }
    std::unique_ptr<LeadBytes> probed(new (std::nothrow) LeadBytes);
    if (!probed) {
        return nullptr;
    }
    ProbeLeadBytes(slot, *probed);
    return Publish(slot, gCache[slot].leadBytes, std::move(probed));
}

const SetTables *TablesOf(int slot)
{
    SetCache &cache = gCache[slot];
    const SetTables *published = cache.tables.load(std::memory_order_acquire);
    if (published || !HasTables(slot) || cache.refused.load(std::memory_order_relaxed)) {
        return published;
    }
    const LeadBytes *leadBytes = LeadBytesOf(slot);
    if (!leadBytes) {
        return nullptr;
    }
    bool refused = false;
    std::unique_ptr<SetTables> built = BuildTables(slot, *leadBytes, refused);
    if (!built) {
        if (refused) {
            cache.refused.store(true, std::memory_order_relaxed);
        }
        return nullptr;
    }
    return Publish(slot, cache.tables, std::move(built));
}

void SetPublishHook(PublishHook hook, void *context)
{
    gPublishHookContext.store(context, std::memory_order_release);
    gPublishHook.store(hook, std::memory_order_release);
}

} // namespace qlutil
