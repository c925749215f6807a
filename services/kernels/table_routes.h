// qlutil: the decoders, encoders and routes of the table path. A decoder
// turns the source's bytes into code points, an encoder writes each code
// point in the target set; a route is one pair of them with the bulk step
// that RunKernel (kernel_loop.h) runs where the bounds are far. Every route
// reads exactly the input it is given and writes nothing past the length
// it reports. UTF-8 into a set with tables has a route per instruction set
// of its own (utf8_to_tables.h).
#ifndef QLUTIL_TABLE_ROUTES_H
#define QLUTIL_TABLE_ROUTES_H

#include "kernels/kernel_loop.h"
#include "../../byterules/scalar_codec.h"
#include "tables/tables.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace qlutil {

constexpr bool IsLittleEndian()
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return true;
#else
    return false;
#endif
}

// Far enough from the end of the input that one character may be decoded
// without looking at the end: a decoder given kSlack bytes never looks for it.
constexpr size_t kSlack = 16;

// ---- decoders: Next reads one character at p (below end), advances p,
// and returns its code point, or the replacement for a malformed sequence.

// A set of single bytes only.
struct SingleByteDecoder {
    const DecodeTable &table;
    uint32_t replacement;

    static constexpr bool kMayRun = true;
    RunKind Runs() const { return RunsOf(table.asciiIdentity, table.printableIdentity); }
    QLUTIL_STEP uint32_t Next(const unsigned char *&p, const unsigned char *) const
    {
        const uint32_t entry = table.single[*p++];
        return IsReplacement(entry) ? replacement : entry;
    }
};

// A set with lead bytes: pairs, and at most one lead of three-byte sequences.
struct MultiByteDecoder {
    const DecodeTable &table;
    uint32_t replacement;

    static constexpr bool kMayRun = true;
    RunKind Runs() const { return RunsOf(table.asciiIdentity, table.printableIdentity); }
    QLUTIL_STEP uint32_t Next(const unsigned char *&p, const unsigned char *end) const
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

// UTF-8: a malformed sequence (its longest start that could begin a
// well-formed one) becomes one replacement.
struct Utf8Decoder {
    uint32_t replacement;

    static constexpr bool kMayRun = true;
    RunKind Runs() const { return kAsciiRuns; }
    QLUTIL_STEP uint32_t Next(const unsigned char *&p, const unsigned char *end) const
    {
        if (*p < 0x80) {
            return *p++;
        }
        const codec::Step step = codec::DecodeUtf8(p, static_cast<size_t>(end - p));
        p += step.length;
        return step.kind == codec::Kind::Whole ? step.codePoint : replacement;
    }
};

// UTF-16 in the platform's byte order. A surrogate without its partner is one
// replacement; so is an odd last byte, or a lead surrogate cut off by the end.
struct Utf16Decoder {
    uint32_t replacement;

    static constexpr bool kMayRun = false;
    RunKind Runs() const { return kNoRuns; }
    QLUTIL_STEP uint32_t Next(const unsigned char *&p, const unsigned char *end) const
    {
        if (end - p >= 2) {
            const uint32_t unit = codec::PlatformUnit(p);
            if (!codec::IsSurrogate(unit)) { // the common case, without the codec's step
                p += 2;
                return unit;
            }
        }
        const codec::Step step = codec::DecodeUtf16(p, static_cast<size_t>(end - p));
        p += step.length;
        return step.kind == codec::Kind::Whole ? step.codePoint : replacement;
    }
};

// JIS X 0212 as two 7-bit bytes, read through EUC-JP's code set 3 (0x8F,
// row | 0x80, cell | 0x80). A pair outside 0x21-0x7E is one replacement, as
// is an odd last byte.
struct JisX0212Decoder {
    const DecodeTable &table;
    uint32_t replacement;

    static constexpr bool kMayRun = false;
    RunKind Runs() const { return kNoRuns; }
    QLUTIL_STEP uint32_t Next(const unsigned char *&p, const unsigned char *end) const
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
// out and returns the byte count; MostBytes bounds it.

struct TableEncoder {
    const EncodeTable *table;
    const unsigned char *substitution; // what a character the set lacks becomes
    size_t substitutionLength;

    static constexpr bool kMayRun = true;
    RunKind Runs() const { return RunsOf(table->asciiIdentity, table->printableIdentity); }
    size_t MostBytes() const
    {
        const size_t most = table->maxBytes > substitutionLength ? table->maxBytes : substitutionLength;
        return most ? most : 1;
    }
    QLUTIL_STEP size_t Put(uint32_t codePoint, unsigned char *out) const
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
    static constexpr bool kMayRun = true;
    RunKind Runs() const { return kAsciiRuns; }
    size_t MostBytes() const { return 3; } // four bytes only for two or more input bytes
    QLUTIL_STEP size_t Put(uint32_t codePoint, unsigned char *out) const { return codec::EncodeUtf8(codePoint, out); }
};

struct Utf16Encoder {
    static constexpr bool kMayRun = false;
    RunKind Runs() const { return kNoRuns; }
    size_t MostBytes() const { return 2; } // four bytes only for four input bytes
    QLUTIL_STEP size_t Put(uint32_t codePoint, unsigned char *out) const { return codec::EncodeUtf16(codePoint, out); }
};

// ---- routes

// The checked tail every route shares: its decoder and encoder.
template <class Decoder, class Encoder>
struct RouteBase {
    Decoder decoder;
    Encoder encoder;
    size_t maxBytesPerInputByte;

    RouteBase(const Decoder &d, const Encoder &e) : decoder(d), encoder(e), maxBytesPerInputByte(e.MostBytes()) {}
    RunKind Runs() const { return Both(decoder.Runs(), encoder.Runs()); }
    QLUTIL_STEP uint32_t Next(const unsigned char *&p, const unsigned char *end) const { return decoder.Next(p, end); }
    QLUTIL_STEP size_t Put(uint32_t codePoint, unsigned char *out) const { return encoder.Put(codePoint, out); }
    // One character where kSlack bytes are left (so that the decoder need
    // not look for the end), and room for it.
    QLUTIL_STEP void PutOne(Source &in, Destination &out) const
    {
        out.cursor += encoder.Put(decoder.Next(in.p, in.p + kSlack), out.cursor);
    }
    // One character before in.end, and room for it.
    QLUTIL_STEP void PutOneBefore(Source &in, Destination &out) const
    {
        out.cursor += encoder.Put(decoder.Next(in.p, in.end), out.cursor);
    }
};

// Any decoder into any encoder: runs copied, every other character through both.
template <class Decoder, class Encoder>
struct GenericRoute : RouteBase<Decoder, Encoder> {
    static constexpr size_t kReadAhead = kSlack;
    static constexpr size_t kWriteAhead = kSlack;
    static constexpr size_t kKeepBack = 0;

    RunKind runs;

    GenericRoute(const Decoder &d, const Encoder &e) : RouteBase<Decoder, Encoder>(d, e), runs(this->Runs()) {}
    QLUTIL_STEP void Bulk(Source &in, Destination &out) const
    {
        // (UTF-16 on either side has no runs: no test for them.)
        if (!(Decoder::kMayRun && Encoder::kMayRun && TakeRun(runs, in, out))) {
            this->PutOne(in, out);
        }
    }
};

// A set with tables into UTF-8: each byte or pair straight to its UTF-8
// bytes (DecodeTable::utf8Single and utf8Pairs), stored four bytes at a
// time: a store may write up to three bytes past its character. The bulk
// step leaves kKeepBack input bytes, three characters at least, each of
// which writes a byte at the cursor or later: so those bytes are always
// written over before the call ends.
constexpr size_t kWideStoreKeepBack = 9;

QLUTIL_STEP void PutUtf8Entry(uint32_t entry, Destination &out)
{
    memcpy(out.cursor, &entry, 4);
    out.cursor += entry >> 24;
}

// Sets of single bytes. For sets whose bytes 0x00-0x7F are ASCII, 32 bytes
// at a time are stored as they are (their ASCII bytes are their own UTF-8);
// where three at most are not ASCII (text of a Latin alphabet: one accented
// letter in a run of forty ASCII bytes), the step takes the ASCII before the
// first of them and that one through the table, one lookup instead of 32;
// where more (Cyrillic words and the spaces between them), all 32 go through
// the table, sixteen at a time without a branch per byte. The other sets
// look up sixteen bytes at a time. The 32 bytes stored leave bytes past the
// cursor, one at most for each byte read but not yet taken, each of which
// writes at least one byte at the cursor or later; the entries' stores leave
// three (PutUtf8Entry), which the kKeepBack input bytes the bulk step leaves
// write over. kWriteAhead keeps all of them clear of the end of the room,
// where the checked tail could stop short of them.
struct SingleBytesToUtf8 : RouteBase<MultiByteDecoder, Utf8Encoder> {
    static constexpr size_t kReadAhead = 32;
    static constexpr size_t kMostWritten = 3 * 32 + 1; // 32 three-byte entries, the last stored as four
    static constexpr size_t kWriteAhead = kMostWritten + 16;
    static constexpr size_t kKeepBack = 3;

    const uint32_t *utf8Single;
    bool asciiRuns;

    explicit SingleBytesToUtf8(const MultiByteDecoder &d)
        : RouteBase(d, Utf8Encoder{}), utf8Single(d.table.utf8Single), asciiRuns(d.table.asciiIdentity)
    {
    }
    // Steps while the bounds allow, on copies of them, which stay in registers.
    QLUTIL_STEP void Bulk(Source &source, Destination &destination) const
    {
        Source in = source;
        Destination out = destination;
        while (in.Left() >= kReadAhead && out.Room() >= kWriteAhead) {
            if (asciiRuns) {
                const uint32_t high = NonAsciiMask32(in.p);
                memcpy(out.cursor, in.p, 32);
                if (high == 0) {
                    in.p += 32;
                    out.cursor += 32;
                    continue;
                }
                const uint32_t withoutOne = high & (high - 1), withoutTwo = withoutOne & (withoutOne - 1);
                if ((withoutTwo & (withoutTwo - 1)) == 0) { // three at most
                    // The ASCII before the first, then the first.
                    const size_t first = static_cast<size_t>(__builtin_ctz(high));
                    in.p += first;
                    out.cursor += first;
                    TakeLookedUp(1, in, out);
                    continue;
                }
                TakeSixteen(in, out); // (sixteen bytes at most: the next sixteen are still within the 32)
            }
            TakeSixteen(in, out);
        }
        source = in;
        destination = out;
    }

    // Sixteen bytes through the table without a branch per byte; should one
    // have no entry, the cursor goes back and the bytes are taken again one
    // by one. (What the first attempt stored is written over: each byte
    // writes again at least as many bytes as it did.)
    QLUTIL_STEP void TakeSixteen(Source &in, Destination &out) const
    {
        // In a local: the stores through the cursor could alias the route.
        const uint32_t *const single = utf8Single;
        unsigned char *const start = out.cursor;
        uint32_t missing = 0;
        #pragma GCC unroll 16
        for (unsigned k = 0; k < 16; ++k) {
            const uint32_t entry = single[in.p[k]];
            PutUtf8Entry(entry, out);
            missing |= entry - 1; // the top bit set only for an entry of 0
        }
        if ((missing >> 31) == 0) {
            in.p += 16;
            return;
        }
        out.cursor = start;
        TakeLookedUp(16, in, out);
    }

    // The count bytes at in.p through the table, up to the first without an
    // entry, which goes through the decoder.
    QLUTIL_STEP void TakeLookedUp(size_t count, Source &in, Destination &out) const
    {
        const uint32_t *const single = utf8Single;
        size_t done = 0;
        for (; done < count; ++done) {
            const uint32_t entry = single[in.p[done]];
            if (entry == 0) {
                break; // a replacement: through the decoder below
            }
            PutUtf8Entry(entry, out);
        }
        in.p += done;
        if (done < count) {
            // A single byte: the decoder reads no further than it.
            out.cursor += encoder.Put(decoder.Next(in.p, in.end), out.cursor);
        }
    }
};

// The UTF-8 bytes of the N pairs at p, if each is a character of the Basic
// Multilingual Plane; else nothing is written.
template <unsigned N>
QLUTIL_STEP bool PutUtf8Pairs(const DecodeTable &table, const uint32_t *utf8Pairs, const unsigned char *p,
                         Destination &out)
{
    uint32_t entries[N];
    bool whole = true;
    #pragma GCC unroll 8
    for (unsigned k = 0; k < N; ++k) {
        entries[k] = utf8Pairs[(size_t{table.row[p[2 * k]]} << 8) | p[2 * k + 1]];
        whole = whole & (entries[k] != 0); // & rather than &&: one branch for the group
    }
    if (!whole) {
        return false;
    }
    #pragma GCC unroll 8
    for (unsigned k = 0; k < N; ++k) {
        PutUtf8Entry(entries[k], out);
    }
    return true;
}

// Sets with pairs: four pairs at once when four lead bytes follow each
// other, the common case of CJK text, else three or two (the words of
// Korean text between their spaces).
struct PairsToUtf8 : RouteBase<MultiByteDecoder, Utf8Encoder> {
    static constexpr size_t kReadAhead = 8;
    static constexpr size_t kWriteAhead = 16;
    static constexpr size_t kKeepBack = kWideStoreKeepBack > kSlack - kReadAhead ? kWideStoreKeepBack
                                                                                  : kSlack - kReadAhead;

    const uint32_t *utf8Pairs;
    const uint32_t *utf8Single;
    RunKind runs;

    explicit PairsToUtf8(const MultiByteDecoder &d)
        : RouteBase(d, Utf8Encoder{}), utf8Pairs(d.table.utf8Pairs), utf8Single(d.table.utf8Single),
          // Only whole ASCII: for the other sets single bytes are as quick through utf8Single.
          runs(d.table.asciiIdentity ? kAsciiRuns : kNoRuns)
    {
    }
    // Steps while the bounds allow, with the tables in locals: the stores
    // through the cursor could alias the route.
    QLUTIL_STEP void Bulk(Source &in, Destination &out) const
    {
        const DecodeTable &table = decoder.table;
        const uint32_t *const pairs = utf8Pairs;
        const uint32_t *const single = utf8Single;
        const RunKind runKind = runs;
        while (in.Left() >= kReadAhead && out.Room() >= kWriteAhead) {
            if (TakeRun(runKind, in, out)) {
                continue;
            }
            const unsigned char *const p = in.p;
            const uint8_t kind = table.kind[p[0]];
            if (kind == kBytePairLead) {
                const bool second = table.kind[p[2]] == kBytePairLead;
                const bool third = second && table.kind[p[4]] == kBytePairLead;
                if (third && table.kind[p[6]] == kBytePairLead) {
                    if (PutUtf8Pairs<4>(table, pairs, p, out)) {
                        in.p += 8;
                        continue;
                    }
                } else if (third) {
                    if (PutUtf8Pairs<3>(table, pairs, p, out)) {
                        in.p += 6;
                        continue;
                    }
                } else if (second) {
                    if (PutUtf8Pairs<2>(table, pairs, p, out)) {
                        in.p += 4;
                        continue;
                    }
                }
                if (PutUtf8Pairs<1>(table, pairs, p, out)) {
                    in.p += 2;
                    continue;
                }
            } else if (kind == kByteSingle && single[p[0]] != 0) {
                PutUtf8Entry(single[p[0]], out);
                in.p += 1;
                continue;
            }
            PutOne(in, out);
        }
    }
};

// UTF-8 into UTF-16: ASCII and the two- and three-byte sequences decoded in
// place, everything else through the decoder.
struct Utf8ToUtf16 : RouteBase<Utf8Decoder, Utf16Encoder> {
    static constexpr size_t kReadAhead = 4;
    static constexpr size_t kWriteAhead = 8;
    static constexpr size_t kKeepBack = 0;

    explicit Utf8ToUtf16(uint32_t replacement) : RouteBase(Utf8Decoder{replacement}, Utf16Encoder{}) {}
    QLUTIL_STEP void Bulk(Source &in, Destination &out) const
    {
        const unsigned char *const p = in.p;
        const unsigned lead = p[0];
        uint32_t value;
        size_t length;
        if (lead < 0x80) {
            value = lead;
            length = 1;
        } else if (lead >= 0xE0 && lead < 0xF0 && codec::IsContinuation(p[1]) && codec::IsContinuation(p[2])) {
            value = codec::Utf8ThreeByteValue(p);
            length = 3;
        } else if (lead >= 0xC2 && lead < 0xE0 && codec::IsContinuation(p[1])) {
            value = codec::Utf8TwoByteValue(p);
            length = 2;
        } else {
            PutOneBefore(in, out);
            return;
        }
        if (length == 3 && !codec::IsWellFormedValue(value, 3)) {
            PutOneBefore(in, out); // overlong or a surrogate: the decoder says how much is malformed
            return;
        }
        const uint16_t unit = static_cast<uint16_t>(value);
        memcpy(out.cursor, &unit, 2);
        out.cursor += 2;
        in.p += length;
    }
};

} // namespace qlutil

#endif
