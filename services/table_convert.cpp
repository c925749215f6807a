// qlutil: the table path. A decoder turns the source's bytes into code
// points, an encoder writes each code point in the target set; every pair of
// the two is one loop of its own (a template), so a route such as Shift-JIS
// to UTF-8 is a direct kernel with nothing in between. Where both sides keep
// ASCII as it is, runs of ASCII are copied 16 bytes at a time.
#include "ascii_run.h"
#include "output.h"
#include "pc_controls.h"
#include "services_object.h"
#include "tables.h"
#include "utf8_groups.h"

#include <atomic>
#include <string.h>
#include <unicode/ucnv.h>

namespace qlutil {
namespace {

// The most bytes any encoder writes for one code point.
constexpr size_t kMaxCharBytes = 4;

// Which bytes both sides keep as they are, so that runs of them are copied.
enum RunKind : uint8_t { kNoRuns = 0, kPrintableRuns = 1, kAsciiRuns = 2 };

RunKind RunsOf(bool ascii, bool printable)
{
    return ascii ? kAsciiRuns : printable ? kPrintableRuns : kNoRuns;
}

RunKind Both(RunKind a, RunKind b)
{
    return a < b ? a : b;
}

bool StartsRun(RunKind runs, unsigned char byte)
{
    return runs == kAsciiRuns ? byte < 0x80 : runs == kPrintableRuns && IsPrintableAscii(byte);
}

size_t CopyRun(RunKind runs, const unsigned char *source, size_t length, unsigned char *target)
{
    return runs == kAsciiRuns ? CopyAsciiRun(source, length, target) : CopyPrintableRun(source, length, target);
}

// ---- decoders: Next reads one character at p (below end), advances p,
// and returns its code point, or the replacement for a malformed sequence.

// A set of single bytes only.
struct SingleByteDecoder {
    const DecodeTable &table;
    uint32_t replacement;

    RunKind Runs() const { return RunsOf(table.asciiIdentity, table.printableIdentity); }
    uint32_t Next(const unsigned char *&p, const unsigned char *) const
    {
        const uint32_t entry = table.single[*p++];
        return IsReplacement(entry) ? replacement : entry;
    }
};

// A set with lead bytes: pairs, and at most one lead of three-byte sequences.
struct MultiByteDecoder {
    const DecodeTable &table;
    uint32_t replacement;

    RunKind Runs() const { return RunsOf(table.asciiIdentity, table.printableIdentity); }
    uint32_t Next(const unsigned char *&p, const unsigned char *end) const
    {
        const unsigned byte = *p;
        const size_t left = static_cast<size_t>(end - p);
        uint32_t entry;
        size_t length;
        switch (table.kind[byte]) {
        case kBytePairLead:
            if (left >= 2) {
                entry = table.pairs[(size_t{table.row[byte]} << 8) | p[1]];
                length = 2;
            } else {
                entry = table.leadAtEnd[byte];
                length = 1;
            }
            break;
        case kByteTripleLead:
            if (left >= 3) {
                entry = table.triples[(size_t{p[1]} << 8) | p[2]];
                length = 3;
            } else if (left == 2) {
                entry = table.tripleAtEnd[p[1]];
                length = 2;
            } else {
                entry = table.leadAtEnd[byte];
                length = 1;
            }
            break;
        default:
            entry = table.single[byte];
            length = 1;
            break;
        }
        if (IsReplacement(entry)) {
            p += entry - kReplaceBase;
            return replacement;
        }
        p += length;
        return entry;
    }
};

// UTF-8: a malformed sequence is its longest start that could begin a
// well-formed one (at least one byte), and becomes one replacement.
struct Utf8Decoder {
    uint32_t replacement;

    RunKind Runs() const { return kAsciiRuns; }
    static bool Continues(unsigned char byte) { return (byte & 0xC0) == 0x80; }
    uint32_t Next(const unsigned char *&p, const unsigned char *end) const
    {
        const unsigned lead = p[0];
        const size_t left = static_cast<size_t>(end - p);
        if (lead < 0x80) {
            ++p;
            return lead;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (left >= 2 && Continues(p[1])) {
                const uint32_t codePoint = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
                p += 2;
                return codePoint;
            }
            ++p;
            return replacement;
        }
        if (lead >= 0xE0 && lead <= 0xEF) {
            const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
            const unsigned high = lead == 0xED ? 0x9F : 0xBF;
            if (left < 2 || p[1] < low || p[1] > high) {
                ++p;
                return replacement;
            }
            if (left < 3 || !Continues(p[2])) {
                p += 2;
                return replacement;
            }
            const uint32_t codePoint = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            p += 3;
            return codePoint;
        }
        if (lead >= 0xF0 && lead <= 0xF4) {
            const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
            const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
            if (left < 2 || p[1] < low || p[1] > high) {
                ++p;
                return replacement;
            }
            if (left < 3 || !Continues(p[2])) {
                p += 2;
                return replacement;
            }
            if (left < 4 || !Continues(p[3])) {
                p += 3;
                return replacement;
            }
            const uint32_t codePoint =
                ((lead & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
            p += 4;
            return codePoint;
        }
        ++p;
        return replacement;
    }
};

// UTF-16 in the platform's byte order. A surrogate without its partner is one
// replacement; so is an odd last byte, or a lead surrogate cut off by the end.
struct Utf16Decoder {
    uint32_t replacement;

    RunKind Runs() const { return kNoRuns; }
    static uint32_t Unit(const unsigned char *p)
    {
        uint16_t unit;
        memcpy(&unit, p, 2);
        return unit;
    }
    uint32_t Next(const unsigned char *&p, const unsigned char *end) const
    {
        const size_t left = static_cast<size_t>(end - p);
        if (left < 2) {
            p = end;
            return replacement;
        }
        const uint32_t unit = Unit(p);
        if (unit < 0xD800 || unit > 0xDFFF) {
            p += 2;
            return unit;
        }
        if (unit <= 0xDBFF) {
            if (left >= 4) {
                const uint32_t trail = Unit(p + 2);
                if (trail >= 0xDC00 && trail <= 0xDFFF) {
                    p += 4;
                    return 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
                }
                p += 2;
                return replacement;
            }
            p = end;
            return replacement;
        }
        p += 2;
        return replacement;
    }
};

// JIS X 0212 as two 7-bit bytes, read through EUC-JP's code set 3 (0x8F,
// row | 0x80, cell | 0x80). A pair outside 0x21-0x7E is one replacement, as
// is an odd last byte.
struct JisX0212Decoder {
    const DecodeTable &table;
    uint32_t replacement;

    RunKind Runs() const { return kNoRuns; }
    uint32_t Next(const unsigned char *&p, const unsigned char *end) const
    {
        if (end - p < 2) {
            p = end;
            return replacement;
        }
        const unsigned row = p[0], cell = p[1];
        p += 2;
        if (row < 0x21 || row > 0x7E || cell < 0x21 || cell > 0x7E) {
            return replacement;
        }
        const uint32_t entry = table.triples[(size_t{row | 0x80u} << 8) | (cell | 0x80u)];
        return IsReplacement(entry) ? replacement : entry;
    }
};

// ---- encoders: Put writes one code point (at most kMaxCharBytes bytes) at
// out and returns the byte count.

struct TableEncoder {
    const EncodeTable *table;
    const unsigned char *substitution; // what a character the set lacks becomes
    size_t substitutionLength;

    RunKind Runs() const { return RunsOf(table->asciiIdentity, table->printableIdentity); }
    size_t Put(uint32_t codePoint, unsigned char *out) const
    {
        const uint32_t entry = EncodeEntry(*table, codePoint);
        switch (entry >> 24) {
        case 1:
            out[0] = static_cast<unsigned char>(entry);
            return 1;
        case 2:
            out[0] = static_cast<unsigned char>(entry >> 8);
            out[1] = static_cast<unsigned char>(entry);
            return 2;
        case 3:
            out[0] = static_cast<unsigned char>(entry >> 16);
            out[1] = static_cast<unsigned char>(entry >> 8);
            out[2] = static_cast<unsigned char>(entry);
            return 3;
        default:
            if (entry == kEncodeIgnored) {
                return 0;
            }
            for (size_t i = 0; i < substitutionLength; ++i) {
                out[i] = substitution[i];
            }
            return substitutionLength;
        }
    }
};

struct Utf8Encoder {
    RunKind Runs() const { return kAsciiRuns; }
    size_t Put(uint32_t codePoint, unsigned char *out) const
    {
        if (codePoint < 0x80) {
            out[0] = static_cast<unsigned char>(codePoint);
            return 1;
        }
        if (codePoint < 0x800) {
            out[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
            out[1] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
            return 2;
        }
        if (codePoint < 0x10000) {
            out[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
            out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
            out[2] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
            return 3;
        }
        out[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
        out[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        out[3] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        return 4;
    }
};

struct Utf16Encoder {
    RunKind Runs() const { return kNoRuns; }
    size_t Put(uint32_t codePoint, unsigned char *out) const
    {
        if (codePoint < 0x10000) {
            const uint16_t unit = static_cast<uint16_t>(codePoint);
            memcpy(out, &unit, 2);
            return 2;
        }
        const uint16_t units[2] = {static_cast<uint16_t>(0xD7C0 + (codePoint >> 10)),
                                   static_cast<uint16_t>(0xDC00 | (codePoint & 0x3FF))};
        memcpy(out, units, 4);
        return 4;
    }
};

// Far enough from the end of the input and of the room that one character
// may be read and written without looking at either.
constexpr size_t kSlack = 16;

// The loop of one decoder and one encoder: first the bulk of the text,
// where nothing needs bounds, then the rest with every bound checked.
template <class Decoder, class Encoder>
bool Run(ServicesObject &object, const Decoder &decoder, const Encoder &encoder, const unsigned char *input,
         size_t length, size_t maxBytesPerInputByte, Output &output)
{
    const unsigned char *p = input;
    const unsigned char *const end = input + length;
    const RunKind runs = Both(decoder.Runs(), encoder.Runs());
    unsigned char *cursor = output.cursor;
    unsigned char *limit = output.limit;
    while (static_cast<size_t>(end - p) >= kSlack && static_cast<size_t>(limit - cursor) >= kSlack) {
        if (StartsRun(runs, *p)) {
            if (!StartsRun(runs, p[1])) {
                *cursor++ = *p++; // a run of one, such as the space between words
                continue;
            }
            const size_t room = static_cast<size_t>(limit - cursor);
            const size_t left = static_cast<size_t>(end - p);
            const size_t run = CopyRun(runs, p, left < room ? left : room, cursor);
            p += run;
            cursor += run;
            continue;
        }
        // A decoder given kSlack bytes never looks for the end.
        const uint32_t codePoint = decoder.Next(p, p + kSlack);
        cursor += encoder.Put(codePoint, cursor);
    }
    while (p < end) {
        if (StartsRun(runs, *p)) {
            const size_t room = static_cast<size_t>(limit - cursor);
            const size_t left = static_cast<size_t>(end - p);
            const size_t run = CopyRun(runs, p, left < room ? left : room, cursor);
            p += run;
            cursor += run;
            if (p == end || !StartsRun(runs, *p)) {
                continue;
            }
            // Out of room with ASCII still to come.
            output.cursor = cursor;
            if (!GrowOutput(object, output, length, maxBytesPerInputByte)) {
                return false;
            }
            cursor = output.cursor;
            limit = output.limit;
            continue;
        }
        const uint32_t codePoint = decoder.Next(p, end);
        if (static_cast<size_t>(limit - cursor) >= kMaxCharBytes) {
            cursor += encoder.Put(codePoint, cursor);
            continue;
        }
        unsigned char bytes[kMaxCharBytes];
        const size_t count = encoder.Put(codePoint, bytes);
        if (static_cast<size_t>(limit - cursor) < count) {
            output.cursor = cursor;
            if (!GrowOutput(object, output, length, maxBytesPerInputByte)) {
                return false;
            }
            cursor = output.cursor;
            limit = output.limit;
        }
        memcpy(cursor, bytes, count);
        cursor += count;
    }
    output.cursor = cursor;
    return true;
}

// A set with tables into UTF-8: each byte or pair straight to its UTF-8
// bytes, stored four at a time. A store may write up to three bytes past the
// character. The bulk loop leaves at least kTail input bytes, three
// characters at least, each of which writes a byte at the cursor or later:
// so those bytes are always written over before the call ends.
constexpr size_t kTail = 9;
bool RunTablesToUtf8(ServicesObject &object, const DecodeTable &table, uint32_t replacement,
                     const unsigned char *input, size_t length, Output &output)
{
    const unsigned char *p = input;
    const unsigned char *const end = input + length;
    unsigned char *cursor = output.cursor;
    const MultiByteDecoder decoder{table, replacement};
    const Utf8Encoder encoder;
    const uint32_t *const utf8Pairs = table.utf8Pairs; // a local: stores through cursor could alias it
    // Only whole ASCII: for the other sets single bytes are as quick through utf8Single.
    const RunKind runs = table.asciiIdentity ? kAsciiRuns : kNoRuns;
    if (!table.multibyte) {
        // Single bytes: sixteen at a time without a branch per byte, unless all
        // sixteen are ASCII and are copied as a run.
        const uint32_t *const utf8Single = table.utf8Single;
        while (static_cast<size_t>(end - p) >= kSlack + kTail &&
               static_cast<size_t>(output.limit - cursor) >= 4 * kSlack) {
            if (runs == kAsciiRuns && CopyAsciiRun(p, kSlack, cursor) == kSlack) {
                p += kSlack;
                cursor += kSlack;
                continue;
            }
            size_t done = 0;
            for (; done < kSlack; ++done) {
                const uint32_t entry = utf8Single[p[done]];
                if (entry == 0) {
                    break; // a replacement: through the decoder below
                }
                memcpy(cursor, &entry, 4);
                cursor += entry >> 24;
            }
            p += done;
            if (done < kSlack) {
                cursor += encoder.Put(decoder.Next(p, end), cursor);
            }
        }
    }
    while (static_cast<size_t>(end - p) >= 8 + kTail && static_cast<size_t>(output.limit - cursor) >= kSlack) {
        const unsigned byte = *p;
        uint32_t entry;
        if (StartsRun(runs, static_cast<unsigned char>(byte))) {
            if (!StartsRun(runs, p[1])) {
                *cursor++ = *p++; // a run of one, such as the space between words
                continue;
            }
            const size_t room = static_cast<size_t>(output.limit - cursor);
            const size_t left = static_cast<size_t>(end - p) - kTail;
            const size_t run = CopyRun(runs, p, left < room ? left : room, cursor);
            p += run;
            cursor += run;
            continue;
        }
        const uint8_t kind = table.kind[byte];
        if (kind == kBytePairLead && table.kind[p[2]] == kBytePairLead && table.kind[p[4]] == kBytePairLead &&
            table.kind[p[6]] == kBytePairLead) {
            // Four pairs in a row, the common case of CJK text: one test for all four.
            const uint32_t e0 = utf8Pairs[(size_t{table.row[p[0]]} << 8) | p[1]];
            const uint32_t e1 = utf8Pairs[(size_t{table.row[p[2]]} << 8) | p[3]];
            const uint32_t e2 = utf8Pairs[(size_t{table.row[p[4]]} << 8) | p[5]];
            const uint32_t e3 = utf8Pairs[(size_t{table.row[p[6]]} << 8) | p[7]];
            if (e0 != 0 && e1 != 0 && e2 != 0 && e3 != 0) {
                memcpy(cursor, &e0, 4);
                cursor += e0 >> 24;
                memcpy(cursor, &e1, 4);
                cursor += e1 >> 24;
                memcpy(cursor, &e2, 4);
                cursor += e2 >> 24;
                memcpy(cursor, &e3, 4);
                cursor += e3 >> 24;
                p += 8;
                continue;
            }
        } else if (kind == kBytePairLead && table.kind[p[2]] == kBytePairLead && table.kind[p[4]] == kBytePairLead) {
            // Three, as in the words of Korean text between their spaces.
            const uint32_t e0 = utf8Pairs[(size_t{table.row[p[0]]} << 8) | p[1]];
            const uint32_t e1 = utf8Pairs[(size_t{table.row[p[2]]} << 8) | p[3]];
            const uint32_t e2 = utf8Pairs[(size_t{table.row[p[4]]} << 8) | p[5]];
            if (e0 != 0 && e1 != 0 && e2 != 0) {
                memcpy(cursor, &e0, 4);
                cursor += e0 >> 24;
                memcpy(cursor, &e1, 4);
                cursor += e1 >> 24;
                memcpy(cursor, &e2, 4);
                cursor += e2 >> 24;
                p += 6;
                continue;
            }
        } else if (kind == kBytePairLead && table.kind[p[2]] == kBytePairLead) {
            // Two, as between the spaces of Korean text.
            const uint32_t e0 = utf8Pairs[(size_t{table.row[p[0]]} << 8) | p[1]];
            const uint32_t e1 = utf8Pairs[(size_t{table.row[p[2]]} << 8) | p[3]];
            if (e0 != 0 && e1 != 0) {
                memcpy(cursor, &e0, 4);
                cursor += e0 >> 24;
                memcpy(cursor, &e1, 4);
                cursor += e1 >> 24;
                p += 4;
                continue;
            }
        }
        if (kind == kBytePairLead) {
            entry = utf8Pairs[(size_t{table.row[byte]} << 8) | p[1]];
            if (entry != 0) {
                memcpy(cursor, &entry, 4);
                cursor += entry >> 24;
                p += 2;
                continue;
            }
        } else if (kind == kByteSingle) {
            entry = table.utf8Single[byte];
            if (entry != 0) {
                memcpy(cursor, &entry, 4);
                cursor += entry >> 24;
                p += 1;
                continue;
            }
        }
        cursor += encoder.Put(decoder.Next(p, p + kSlack), cursor);
    }
    output.cursor = cursor;
    return Run(object, decoder, encoder, p, static_cast<size_t>(end - p), 3, output);
}

constexpr bool IsLittleEndian()
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return true;
#else
    return false;
#endif
}

// The code point of a three-byte UTF-8 sequence known to have the form of one.
inline uint32_t ThreeByteCodePoint(const unsigned char *p)
{
    return ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
}

// The pair of a code point decoded from the form of a three-byte sequence:
// 0 for an overlong form or a surrogate (which the decoder must see), and
// for code points the set does not write with two bytes.
inline uint16_t Pair(const uint16_t *pairOfBmp, uint32_t codePoint)
{
    const bool wellFormed = codePoint >= 0x800 && (codePoint < 0xD800 || codePoint > 0xDFFF);
    return wellFormed ? pairOfBmp[codePoint] : 0;
}

// Writes the pairs of four code points of the Basic Multilingual Plane, if
// the set writes each of them with two bytes; else writes nothing.
inline bool PutFourPairs(const uint16_t *pairOfBmp, const uint32_t c[4], unsigned char *&cursor)
{
    const uint16_t v0 = pairOfBmp[c[0]], v1 = pairOfBmp[c[1]];
    const uint16_t v2 = pairOfBmp[c[2]], v3 = pairOfBmp[c[3]];
    if (v0 == 0 || v1 == 0 || v2 == 0 || v3 == 0) {
        return false;
    }
    memcpy(cursor, &v0, 2);
    memcpy(cursor + 2, &v1, 2);
    memcpy(cursor + 4, &v2, 2);
    memcpy(cursor + 6, &v3, 2);
    cursor += 8;
    return true;
}

// UTF-8 into a set with tables: two- and three-byte sequences decoded in
// place and looked up, everything else through the decoder.
bool RunUtf8ToTables(ServicesObject &object, const TableEncoder &encoder, uint32_t replacement,
                     const unsigned char *input, size_t length, size_t maxBytesPerInputByte, Output &output)
{
    const unsigned char *p = input;
    const unsigned char *const end = input + length;
    unsigned char *cursor = output.cursor;
    unsigned char *const limit = output.limit;
    const Utf8Decoder decoder{replacement};
    const EncodeTable &table = *encoder.table;
    // In locals: the stores through cursor could alias the table's fields.
    const uint16_t *const singleOfLow = table.singleOfLow;
    const uint16_t *const pairOfBmp = table.pairOfBmp;
    const RunKind runs = encoder.Runs();
    // Every store is exact, so the loop runs to within a character of the
    // end; reads of several characters at once look at the end first.
    while (static_cast<size_t>(end - p) >= 4 && static_cast<size_t>(limit - cursor) >= 8) {
        const unsigned lead = p[0];
        const size_t left = static_cast<size_t>(end - p);
        if (StartsRun(runs, static_cast<unsigned char>(lead))) {
            if (!StartsRun(runs, p[1])) {
                *cursor++ = *p++; // a run of one, such as the space between words
                continue;
            }
            const size_t room = static_cast<size_t>(limit - cursor);
            const size_t run = CopyRun(runs, p, left < room ? left : room, cursor);
            p += run;
            cursor += run;
            continue;
        }
        if (lead < 0xC0) {
            if (lead < 0x80 && singleOfLow[lead] != 0) {
                *cursor++ = static_cast<unsigned char>(singleOfLow[lead]);
                ++p;
                continue;
            }
        } else if (lead < 0xE0) {
            uint64_t first8 = 0;
            if (left >= 8) {
                memcpy(&first8, p, 8);
            }
            // Four two-byte sequences in a row (Cyrillic, Greek, Hebrew, Arabic
            // words), none of them overlong (a lead of 0xC0 or 0xC1).
            if (IsLittleEndian() && left >= 8 && (first8 & 0xC0E0C0E0C0E0C0E0u) == 0x80C080C080C080C0u &&
                (first8 & 0x1E) && (first8 & 0x1E0000) &&
                (first8 & 0x1E00000000u) && (first8 & 0x1E000000000000u)) {
                const uint16_t s0 = singleOfLow[((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
                const uint16_t s1 = singleOfLow[((p[2] & 0x1Fu) << 6) | (p[3] & 0x3Fu)];
                const uint16_t s2 = singleOfLow[((p[4] & 0x1Fu) << 6) | (p[5] & 0x3Fu)];
                const uint16_t s3 = singleOfLow[((p[6] & 0x1Fu) << 6) | (p[7] & 0x3Fu)];
                if (s0 != 0 && s1 != 0 && s2 != 0 && s3 != 0) {
                    cursor[0] = static_cast<unsigned char>(s0);
                    cursor[1] = static_cast<unsigned char>(s1);
                    cursor[2] = static_cast<unsigned char>(s2);
                    cursor[3] = static_cast<unsigned char>(s3);
                    cursor += 4;
                    p += 8;
                    continue;
                }
            } else if (IsLittleEndian() && left >= 8 && (first8 & 0xC0E0C0E0u) == 0x80C080C0u && (first8 & 0x1E) &&
                       (first8 & 0x1E0000)) {
                // Two, as at the end of a word before its space.
                const uint16_t s0 = singleOfLow[((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu)];
                const uint16_t s1 = singleOfLow[((p[2] & 0x1Fu) << 6) | (p[3] & 0x3Fu)];
                if (s0 != 0 && s1 != 0) {
                    cursor[0] = static_cast<unsigned char>(s0);
                    cursor[1] = static_cast<unsigned char>(s1);
                    cursor += 2;
                    p += 4;
                    continue;
                }
            }
            if (lead >= 0xC2 && (p[1] & 0xC0) == 0x80) {
                const uint32_t codePoint = ((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu);
                if (singleOfLow[codePoint] != 0) {
                    *cursor++ = static_cast<unsigned char>(singleOfLow[codePoint]);
                    p += 2;
                    continue;
                }
                if (pairOfBmp && pairOfBmp[codePoint] != 0) {
                    memcpy(cursor, &pairOfBmp[codePoint], 2);
                    cursor += 2;
                    p += 2;
                    continue;
                }
            }
        } else if (lead < 0xF0) {
            if (pairOfBmp && left >= 12) {
                uint64_t first8;
                uint32_t last4;
                memcpy(&first8, p, 8);
                memcpy(&last4, p + 8, 4);
                // The form of two three-byte sequences and the start of a third.
                const bool twoAndMore = IsLittleEndian() && (first8 & 0xC0F0C0C0F0C0C0F0u) == 0x80E08080E08080E0u;
                if (twoAndMore && (last4 & 0xC0C0F0C0u) == 0x8080E080u) {
                    // Four three-byte sequences in a row, the common case of
                    // CJK text: decoded together, then looked up. (Their form
                    // is tested first, which costs less where groups of four
                    // are rare, as in Korean text with its spaces.)
                    uint32_t c[4];
                    if (left >= kGroupReadBytes && DecodeFourThreeByte(p, c) && PutFourPairs(pairOfBmp, c, cursor)) {
                        p += 12;
                        continue;
                    }
                    // Else one at a time: near the end, where the group
                    // decoder may not read, or where one of the four needs it.
                    c[0] = ThreeByteCodePoint(p);
                    c[1] = ThreeByteCodePoint(p + 3);
                    c[2] = ThreeByteCodePoint(p + 6);
                    c[3] = ThreeByteCodePoint(p + 9);
                    // Overlong forms and surrogates have no pair: they stay 0.
                    const uint16_t v0 = Pair(pairOfBmp, c[0]), v1 = Pair(pairOfBmp, c[1]);
                    const uint16_t v2 = Pair(pairOfBmp, c[2]), v3 = Pair(pairOfBmp, c[3]);
                    if (v0 != 0 && v1 != 0 && v2 != 0 && v3 != 0) {
                        memcpy(cursor, &v0, 2);
                        memcpy(cursor + 2, &v1, 2);
                        memcpy(cursor + 4, &v2, 2);
                        memcpy(cursor + 6, &v3, 2);
                        cursor += 8;
                        p += 12;
                        continue;
                    }
                } else if (twoAndMore && (last4 & 0xC0) == 0x80) {
                    // Three, as in the words of Korean text between their spaces.
                    const uint16_t v0 = Pair(pairOfBmp, ThreeByteCodePoint(p));
                    const uint16_t v1 = Pair(pairOfBmp, ThreeByteCodePoint(p + 3));
                    const uint16_t v2 = Pair(pairOfBmp, ThreeByteCodePoint(p + 6));
                    if (v0 != 0 && v1 != 0 && v2 != 0) {
                        memcpy(cursor, &v0, 2);
                        memcpy(cursor + 2, &v1, 2);
                        memcpy(cursor + 4, &v2, 2);
                        cursor += 6;
                        p += 9;
                        continue;
                    }
                } else if (IsLittleEndian() && (first8 & 0xC0C0F0C0C0F0u) == 0x8080E08080E0u) {
                    // Two of them.
                    const uint16_t v0 = Pair(pairOfBmp, ThreeByteCodePoint(p));
                    const uint16_t v1 = Pair(pairOfBmp, ThreeByteCodePoint(p + 3));
                    if (v0 != 0 && v1 != 0) {
                        memcpy(cursor, &v0, 2);
                        memcpy(cursor + 2, &v1, 2);
                        cursor += 4;
                        p += 6;
                        continue;
                    }
                }
            }
            const unsigned second = p[1], third = p[2];
            const uint32_t codePoint = ((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
            // Neither overlong nor a surrogate: the decoder says how much of those is malformed.
            if ((second & 0xC0) == 0x80 && (third & 0xC0) == 0x80 && codePoint >= 0x800 &&
                (codePoint < 0xD800 || codePoint > 0xDFFF)) {
                if (pairOfBmp && pairOfBmp[codePoint] != 0) {
                    memcpy(cursor, &pairOfBmp[codePoint], 2);
                    cursor += 2;
                    p += 3;
                    continue;
                }
                const uint32_t entry = EncodeEntry(table, codePoint);
                if ((entry >> 24) == 1) {
                    *cursor++ = static_cast<unsigned char>(entry);
                    p += 3;
                    continue;
                }
            }
        }
        cursor += encoder.Put(decoder.Next(p, end), cursor);
    }
    output.cursor = cursor;
    return Run(object, decoder, encoder, p, static_cast<size_t>(end - p), maxBytesPerInputByte, output);
}

// UTF-8 into UTF-16: ASCII and the two- and three-byte sequences decoded in
// place, everything else through the decoder.
bool RunUtf8ToUtf16(ServicesObject &object, uint32_t replacement, const unsigned char *input, size_t length,
                    Output &output)
{
    const unsigned char *p = input;
    const unsigned char *const end = input + length;
    unsigned char *cursor = output.cursor;
    unsigned char *const limit = output.limit;
    const Utf8Decoder decoder{replacement};
    const Utf16Encoder encoder;
    // Every store is exact, so the loop runs to within a character of the
    // end; reads of several characters at once look at the end first.
    while (static_cast<size_t>(end - p) >= 4 && static_cast<size_t>(limit - cursor) >= 8) {
        const unsigned lead = p[0];
        uint16_t unit;
        size_t length;
        if (lead < 0x80) {
            unit = static_cast<uint16_t>(lead);
            length = 1;
        } else if (lead >= 0xE0 && lead < 0xF0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const uint32_t codePoint = ((lead & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
                cursor += encoder.Put(decoder.Next(p, end), cursor); // overlong or a surrogate
                continue;
            }
            unit = static_cast<uint16_t>(codePoint);
            length = 3;
        } else if (lead >= 0xC2 && lead < 0xE0 && (p[1] & 0xC0) == 0x80) {
            unit = static_cast<uint16_t>(((lead & 0x1Fu) << 6) | (p[1] & 0x3Fu));
            length = 2;
        } else {
            cursor += encoder.Put(decoder.Next(p, end), cursor);
            continue;
        }
        memcpy(cursor, &unit, 2);
        cursor += 2;
        p += length;
    }
    output.cursor = cursor;
    return Run(object, decoder, encoder, p, static_cast<size_t>(end - p), 2, output);
}

template <class Decoder>
bool RunTo(ServicesObject &object, const Decoder &decoder, const TableEncoder *table, bool utf16,
           const unsigned char *input, size_t length, Output &output)
{
    if (table) {
        const size_t most = table->table->maxBytes > table->substitutionLength ? table->table->maxBytes
                                                                              : table->substitutionLength;
        return Run(object, decoder, *table, input, length, most ? most : 1, output);
    }
    if (utf16) {
        return Run(object, decoder, Utf16Encoder{}, input, length, 2, output);
    }
    return Run(object, decoder, Utf8Encoder{}, input, length, 3, output);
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
        units[unitCount++] = static_cast<UChar>(0xD7C0 + (unmappable >> 10));
        units[unitCount++] = static_cast<UChar>(0xDC00 | (unmappable & 0x3FF));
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

bool ConvertWithTables(ServicesObject &object, int sourceSlot, int targetSlot, bool jisX0212,
                       const unsigned char *input, size_t length, UChar replacement, Output &output, bool &served)
{
    served = false;
    const uint32_t sourceId = RowAt(sourceSlot).charSetId;
    const uint32_t targetId = RowAt(targetSlot).charSetId;
    const bool sourceUtf8 = sourceId == QLCS_CHARSET_UTF8, sourceUtf16 = sourceId == QLCS_CHARSET_UTF16;
    const bool targetUtf8 = targetId == QLCS_CHARSET_UTF8, targetUtf16 = targetId == QLCS_CHARSET_UTF16;
    const SetTables *sourceTables = sourceUtf8 || sourceUtf16 ? nullptr : TablesOf(sourceSlot);
    if (!sourceUtf8 && !sourceUtf16 && !sourceTables) {
        return false;
    }
    if (jisX0212 && (!sourceTables->decode.triples || !sourceTables->decode.triplesWhole)) {
        return false;
    }
    const SetTables *targetTables = targetUtf8 || targetUtf16 ? nullptr : TablesOf(targetSlot);
    if (!targetUtf8 && !targetUtf16 && !targetTables) {
        return false;
    }
    if (targetTables && !Substitution(object, targetSlot, targetTables->encode, replacement)) {
        return false;
    }
    served = true;
    if (!output.start && !GrowOutput(object, output, length, kMaxCharBytes)) {
        return false;
    }
    const TableEncoder tableEncoder{targetTables ? &targetTables->encode : nullptr, object.substBytes,
                                    object.substLength};
    const TableEncoder *encoder = targetTables ? &tableEncoder : nullptr;
    if (sourceUtf8) {
        if (encoder) {
            const size_t most = encoder->table->maxBytes > encoder->substitutionLength ? encoder->table->maxBytes
                                                                                     : encoder->substitutionLength;
            return RunUtf8ToTables(object, *encoder, replacement, input, length, most ? most : 1, output);
        }
        if (targetUtf16) {
            return RunUtf8ToUtf16(object, replacement, input, length, output);
        }
        return RunTo(object, Utf8Decoder{replacement}, encoder, targetUtf16, input, length, output);
    }
    if (sourceUtf16) {
        return RunTo(object, Utf16Decoder{replacement}, encoder, targetUtf16, input, length, output);
    }
    const DecodeTable &decode = sourceTables->decode;
    if (jisX0212) {
        return RunTo(object, JisX0212Decoder{decode, replacement}, encoder, targetUtf16, input, length, output);
    }
    if (!encoder && !targetUtf16 && IsLittleEndian()) {
        // (Its entries are stored as they lie in memory on little-endian machines.)
        return RunTablesToUtf8(object, decode, replacement, input, length, output);
    }
    if (decode.multibyte) {
        return RunTo(object, MultiByteDecoder{decode, replacement}, encoder, targetUtf16, input, length, output);
    }
    return RunTo(object, SingleByteDecoder{decode, replacement}, encoder, targetUtf16, input, length, output);
}

} // namespace qlutil
