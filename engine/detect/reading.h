// A text as one set reads it: whether every character is whole and defined
// in the set's own table, and the characters themselves for the language
// checks.
//
// The language checks judge a bounded part of the text: its first
// kJudgedCharacters characters, where a long run of ASCII counts as its
// first and last kAsciiContext characters (a long ASCII start, or ASCII
// between the non-ASCII lines, takes no room). Every count below is over
// that part alone, so a text gives the same answer at any size. The rest
// can change the answer only by what it holds, not by its share of
// anything: ReadRest checks that it is whole and defined too, and sums
// its characters, so that two readings that judge alike but differ later
// are still told apart.
#ifndef QLCS_ENGINE_DETECT_READING_H
#define QLCS_ENGINE_DETECT_READING_H

#include "cell_table.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace qlcs_engine {
namespace detect {

struct Reading {
    SetId set;
    bool whole = false;         // every character whole and defined (so far read)
    std::string fault;          // when not: where and which bytes
    std::vector<uint32_t> text; // the judged characters
    size_t judgedEnd = 0;       // the byte offset where the judged part ends
    size_t multiByte = 0;       // characters of two or more bytes (and half-width katakana)
    size_t unusual = 0;         // rare rows: user-defined, vendor and JIS X 0212 rows, row 13
    size_t outsideEuc = 0;      // CP949 characters outside EUC-KR's A1-FE A1-FE
    size_t halfWidth = 0;       // half-width katakana
    size_t secondLevel = 0;     // kanji of JIS X 0208's second level (rows 48-84)
    bool outsideEucLater = false; // a CP949 character outside EUC-KR after the judged part
    uint64_t restSum = 0;       // a hash of the characters after the judged part (ReadRest)
};

constexpr size_t kJudgedCharacters = 1 << 16;
constexpr size_t kAsciiContext = 32;

// The judged part of data[0, n).
Reading Read(const CellTable &table, SetId set, const uint8_t *data, size_t n, bool complete);

// The rest, from reading->judgedEnd: sets `whole` false and `fault` at
// the first character that is not whole or not defined.
void ReadRest(const CellTable &table, const uint8_t *data, size_t n, bool complete, Reading *reading);

// ReadRest for a single-byte set from `counts`, how often each byte 80-FF
// stands after the judged part (RestCounts): the same validity and sum,
// without another pass over the text.
void ReadRestFromCounts(const CellTable &table, const uint8_t *data, size_t n, const size_t counts[128],
                        Reading *reading);
void RestCounts(const uint8_t *data, size_t n, size_t from, size_t counts[128]);

// The first character of the text's first kStructureBytes bytes that the
// set's byte layout alone refuses ("byte offset 3: 82 is not a EUC-JP
// character"), or empty: a reading refused there needs no table.
constexpr size_t kStructureBytes = 1 << 18;
std::string StructureFault(SetId set, const uint8_t *data, size_t n, bool complete);

// The length of the run of bytes below 80 at data[0, n).
size_t AsciiRun(const uint8_t *data, size_t n);

} // namespace detect
} // namespace qlcs_engine

#endif // QLCS_ENGINE_DETECT_READING_H
