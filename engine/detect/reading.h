// A text as one set reads it: whether every character is whole and defined
// in the set's own table, and the characters themselves for the language
// checks.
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
    bool whole = false;         // every character whole and defined
    std::string fault;          // when not: where and which bytes
    std::vector<uint32_t> text; // the characters, the first kKeptCharacters of them
    size_t multiByte = 0;       // characters of two or more bytes (and half-width katakana)
    size_t unusual = 0;         // rare rows: user-defined, vendor and JIS X 0212 rows, row 13
    size_t outsideEuc = 0;      // CP949 characters outside EUC-KR's A1-FE A1-FE
    size_t halfWidth = 0;       // half-width katakana
    size_t secondLevel = 0;     // kanji of JIS X 0208's second level (rows 48-84)
};

// Enough characters for every language check; the structure and the
// table are checked over the whole input all the same.
constexpr size_t kKeptCharacters = 1 << 16;

Reading Read(const CellTable &table, SetId set, const uint8_t *data, size_t n, bool complete);

} // namespace detect
} // namespace qlcs_engine

#endif // QLCS_ENGINE_DETECT_READING_H
