// What each character of a set decodes to, as the plug-in itself reads it:
// every structurally whole character of the set's layout is converted
// through a Mapping into "utf8", and a character is defined when it comes
// out as one character rather than the replacement. The tables are read so
// once, by detect_cell_dump, and compiled in as plain arrays
// (compiled_cells.h): at run time nothing is unpacked, and a set is read
// through the plug-in only when it was compiled without one.
#ifndef QLCS_ENGINE_DETECT_CELL_TABLE_H
#define QLCS_ENGINE_DETECT_CELL_TABLE_H

#include "layout.h"

#include <qlcs/host.hpp>

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace qlcs_engine {
namespace detect {

// The sets detection reads, each with the plug-in's name for it and the
// name it answers with.
enum class SetId : uint8_t {
    EucJp,
    ShiftJis,
    Uhc,
    Gbk,
    Big5,
    Windows1252,
    Windows1250,
    Iso8859_2,
    Windows1251,
    Koi8R,
    // The siblings of the sets above that read the same bytes as other
    // text: DOS and Mac code pages, the Ukrainian, Turkish, Baltic and
    // euro sets (IBM437 is read only to rule readings out).
    Ibm850,
    Ibm437,
    Ibm866,
    Windows1254,
    Windows1257,
    Koi8U,
    Iso8859_15,
    MacRoman,
    // Greek, Hebrew, Arabic, Thai, and the Cyrillic and Baltic sets the
    // first ones do not cover.
    Windows1253,
    Iso8859_7,
    Windows1255,
    Iso8859_8,
    Windows1256,
    Iso8859_6,
    Ibm874,
    Iso8859_5,
    Iso8859_13,
    // Vietnamese, whose tone marks stand as combining characters after
    // their vowels.
    Windows1258,
};
constexpr size_t kSetCount = 28;

// The language check a reading of the set goes through.
enum class Script : uint8_t { Japanese, Korean, Chinese, Cyrillic, Latin, Greek, Hebrew, Arabic, Thai, Vietnamese };

struct SetInfo {
    const char *pluginName; // null for a set whose table is built in (sibling_sets.h)
    const char *answer;     // the name Detect returns; null for a set never answered
    const char *shown;      // the set's name in the reasons
    Layout layout;
    Script script;
    const uint16_t *builtIn; // bytes 80-FF of a built-in set
};
const SetInfo &InfoOf(SetId set);

class CellTable {
public:
    // The code point of the character p[0, length) (length from StepAt), or
    // 0 when the set does not define it.
    uint32_t Lookup(const uint8_t *p, size_t length) const;
    // The common case of Lookup without the layout's rules: the length of
    // the defined one- or two-byte character at p[0, left), p[0] >= 0x80,
    // with its code point; 0 when the layout's own reading must decide (a
    // fault, EUC-JP's three-byte characters, the end of the text).
    size_t Quick(const uint8_t *p, size_t left, uint32_t *codePoint) const
    {
        if ((*codePoint = single_[p[0]]) != 0) {
            return 1;
        }
        if (left >= 2 && double_ != nullptr && (*codePoint = double_[size_t(p[0] - 0x80) * 256 + p[1]]) != 0) {
            return 2;
        }
        return 0;
    }
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }

    // Reads the set's characters through the plug-in.
    static CellTable Build(const qlcs_host::Functions &functions, const std::string &baseDir, SetId set);

    // The table compiled in (compiled_cells.h, written by the plug-in's own
    // reading with bench/detect's detect_cell_dump), or a table that is not
    // ok() when none is: a test holds the two the same, cell by cell.
    static CellTable Compiled(SetId set);

    // The code points of the pairs, (lead - 0x80) * 256 + trail, and of
    // EUC-JP's 8F triples, (second - 0xA1) * 94 + (third - 0xA1); null for
    // a set without them.
    static constexpr size_t kPairCount = 128 * 256, kTripleCount = 94 * 94;
    const uint16_t *pairs() const { return double_; }
    const uint16_t *triples() const { return triple_; }

    bool operator==(const CellTable &other) const;

private:
    bool ok_ = false;
    std::string error_;
    uint32_t single_[256] = {};
    // Code points of the Basic Multilingual Plane, where every double-byte
    // set here maps: the compiled arrays, or what Build read (owned here,
    // shared by copies).
    const uint16_t *double_ = nullptr;
    const uint16_t *triple_ = nullptr;
    std::shared_ptr<const std::vector<uint16_t>> built_;
};

// The table of a set, built at its first use and kept for the process;
// shared by every Detector and the engine's check of defined cells
// (engine/defined_cells.h), and safe to ask for from several threads. A
// table that could not be built is not kept.
const CellTable &TableOf(const qlcs_host::Functions &functions, const std::string &baseDir, SetId set);

} // namespace detect
} // namespace qlcs_engine

#endif // QLCS_ENGINE_DETECT_CELL_TABLE_H
