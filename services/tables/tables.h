// qlutil: conversion tables of the stateless sets, and the lead bytes of
// every set. Each is a cache of ICU's answers, taken with our callbacks,
// byte patches, one-way cells and the PC-control swap applied, so a
// conversion over the tables gives exactly what the ICU path gives. A set's
// tables are built on its first use, shared by every object and thread, and
// never change or go away afterwards.
#ifndef QLUTIL_TABLES_H
#define QLUTIL_TABLES_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>

namespace qlutil {

// A decode entry is a code point (below 0x110000), or "the replacement
// character, N input bytes consumed" for N = 1..3.
constexpr uint32_t kReplaceBase = 0xFFFFFFF0u;
constexpr uint32_t kReplace1 = kReplaceBase + 1;
constexpr uint32_t kReplace2 = kReplaceBase + 2;
constexpr uint32_t kReplace3 = kReplaceBase + 3;

inline bool IsReplacement(uint32_t entry)
{
    return entry > kReplaceBase;
}

enum ByteKind : uint8_t {
    kByteSingle = 0,     // decodes by itself (single[])
    kBytePairLead = 1,   // starts a two-byte sequence (pairs[])
    kByteTripleLead = 2, // starts a three-byte sequence (triples[])
};

struct DecodeTable {
    uint32_t single[256];       // entry of each byte of kind kByteSingle
    uint8_t kind[256];          // ByteKind of each byte
    uint16_t row[256];          // a pair lead's row in pairs
    uint32_t leadAtEnd[256];    // entry of a lead byte that is the last byte of the input
    uint32_t tripleAtEnd[256];  // entry of the triple lead and this byte as the last two bytes
    const uint32_t *pairs;      // 256 entries per pair lead, by second byte
    // The same in UTF-8 for direct conversion: the byte count (1-3) in the
    // top 8 bits and the bytes in the low 24, first byte lowest; 0 where the
    // entry is no character of the Basic Multilingual Plane.
    uint32_t utf8Single[256];
    const uint32_t *utf8Pairs;
    const uint32_t *triples;    // 256 * 256 entries by second and third byte; null without a triple lead
    bool multibyte;             // some byte is not of kind kByteSingle
    // Every triple of the triple lead and two bytes 0xA1-0xFE is one
    // character or one replacement for all three bytes.
    bool triplesWhole;
    bool asciiIdentity;         // bytes 0x00-0x7F are single and decode to themselves
    bool printableIdentity;     // so are 0x20-0x7E
};

// An encode entry: 0 when the code point is not representable (it becomes
// the substitution; default-ignorable code points too, so that nothing is
// dropped without a word), else the byte count in the top 8 bits and the
// bytes in the low 24, first byte most significant. The tables no longer hold
// kEncodeIgnored ("left out"); the value stays reserved so that no entry is
// ever read as it.
constexpr uint32_t kEncodeIgnored = 1;
struct EncodeTable {
    static constexpr uint32_t kBlocks = 0x110000 >> 8;
    uint16_t blockOf[kBlocks];  // index of each 256-code-point block in blocks (0: all unrepresentable)
    const uint32_t *blocks;     // 256 entries per block
    // For sets with two-byte characters: the two bytes of each code point of
    // the Basic Multilingual Plane written with two bytes, in output order;
    // 0 for every other code point. Null for sets of single bytes.
    const uint16_t *pairOfBmp;
    // Code points below U+0800 written with one byte: 0x100 | the byte;
    // 0 for the others.
    uint16_t singleOfLow[0x800];
    uint32_t unmappable;        // some code point that is not representable, for ICU's substitution
    uint8_t maxBytes;           // the longest entry
    bool asciiIdentity;         // U+0000-U+007F are written as the bytes 0x00-0x7F
    bool printableIdentity;     // so are U+0020-U+007E
};

inline uint32_t EncodeEntry(const EncodeTable &table, uint32_t codePoint)
{
    return table.blocks[(size_t{table.blockOf[codePoint >> 8]} << 8) | (codePoint & 0xFF)];
}

// Memory taken with malloc, given back with free by its owner.
struct FreeMemory {
    void operator()(void *memory) const { free(memory); }
};
template <class T>
using OwnedArray = std::unique_ptr<T[], FreeMemory>;

struct SetTables {
    DecodeTable decode;
    EncodeTable encode;
    size_t bytes;            // memory of the tables, this record included
    uint64_t buildNanoseconds; // time the build took
    // What the pointers of decode and encode point into, owned with the record.
    OwnedArray<uint32_t> decodeEntries; // pairs, then triples, then utf8Pairs
    OwnedArray<uint32_t> encodeBlocks;  // encode.blocks
    OwnedArray<uint16_t> encodePairs;   // encode.pairOfBmp
};

// The bytes that begin a multibyte character of a slot's set: lead[byte] is
// 1 for them, 0 for every other byte.
struct LeadBytes {
    uint8_t lead[256];
};

// What the services learn of a set from ICU is asked once per process, on
// first use, by whichever thread comes first, and published for every
// thread; it never changes or goes away afterwards. A thread that built the
// same answer at the same time drops its own copy and uses the published one.

// The tables of a converter slot, built on the first call for that slot;
// null when the slot is served by ICU (LMBCS, UTF-8, UTF-16) or its tables
// could not be built (no memory, or ICU answered in a way a table cannot
// hold), in which case the ICU path serves it.
const SetTables *TablesOf(int slot);

// The lead bytes of a converter slot, probed on the first call for that
// slot (the tables are built from them); null only when memory is short.
const LeadBytes *LeadBytesOf(int slot);

// For tests: a function that the thread whose answer is published calls
// right after publishing it, before it reads the answer itself, with the
// slot; null for none. A test holds the thread there to show that other
// threads read the published answer whole meanwhile.
using PublishHook = void (*)(int slot, void *context);
void SetPublishHook(PublishHook hook, void *context);

} // namespace qlutil

#endif
