// The engine's checked conversion: a conversion that knows when a character did not convert.
//
// The plug-in writes a replacement character for a character the target
// cannot hold and for malformed input, and says nothing of it: the target's
// own "?" on the conversion services' path, "~" on its own EUC-JP/Shift-JIS
// converters (which also pass some malformed bytes through or drop them).
// So each piece is checked twice: its bytes are walked for malformed and
// cut-off characters (on the Japanese pair, where the converters do not
// always replace them), and the replacement characters in the output are
// counted against those in the source, as an extra one in the output is a
// character that did not convert. Only then is the place of the first fault
// searched, by converting ever shorter prefixes of the piece. Strict EUC-JP
// to Shift-JIS and Shift-JIS to EUC-JP take their common text (ASCII and
// the defined double-byte pairs) in one pass that checks and converts, by a
// table of the plug-in's own output; the rest of the piece from the first
// other character goes the general way.
#ifndef QLCS_ENGINE_CHECKED_H
#define QLCS_ENGINE_CHECKED_H

#include "char_walk.h"
#include "converter.h"

#include <qlcs/engine.hpp>

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qlcs_engine {

// Where in one piece a character did not convert (FaultKind: engine.hpp).
struct PieceFault {
    FaultKind kind = FaultKind::Malformed;
    size_t offset = 0; // in the piece
    size_t length = 0;
    bool hasCodePoint = false;
    uint32_t codePoint = 0;
};

// Decodes one source character to a code point: 1 with the code point, 0
// when the source set does not define the character, -1 when unknown.
using DecodeFn = std::function<int(const uint8_t *data, size_t n, uint32_t *codePoint)>;

// Names the code point of a source character that did not convert: UTF-8
// and UTF-16 directly, other sets through the plug-in into UTF-8 (a mapping
// opened at the first call). `functions` must outlive it.
DecodeFn SourceDecoder(const qlcs_host::Functions &functions, const std::string &baseDir, const CharSetName &source);

// Output room of the caller's that a piece may be converted into instead
// of a vector: `size` bytes at `bytes`; `written` says how many it took.
struct PieceRoom {
    uint8_t *bytes = nullptr;
    size_t size = 0;
    size_t written = 0;
};

class CheckedConversion {
public:
    CheckedConversion(PairMapping &converter, bool replace, DecodeFn decode);

    // Converts one piece (cut where the result cannot change) and appends
    // the output. Returns false when the conversion services failed
    // (`fault` untouched, `failed` set) or, without replace, when a
    // character did not convert (`fault` says which). With replace the
    // output holds the replacements; `replaced` counts them and `first`
    // tells the first. `lineFeeds`, unless null, is set to how many line
    // feeds data[0, n) holds (counted in the same pass where it can be).
    // With `room`: when the one pass converts the whole piece and the room
    // holds n bytes (that pass never writes more than it reads), the output
    // is written there (room->written) and `out` is left as it was; else
    // room->written is 0 and the output is appended to `out` as without it.
    bool Convert(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out, PieceFault *fault,
                 bool *failed, uint64_t *replaced, bool *hasFirst, PieceFault *first, uint64_t *lineFeeds = nullptr,
                 PieceRoom *room = nullptr);

    // The names as the user typed them: used in messages, and telling the
    // wrapped forms. ISO-2022-JP's reader gives JIS X 0201 Roman's ¥ and ‾
    // as bytes of their own (PairMapping::kRomanYen), which are then
    // characters of the source.
    void SetNames(std::string source, std::string target);

    // How many line feeds the source data[0, n) holds.
    uint64_t LineFeeds(const uint8_t *data, size_t n) const { return source_.LineFeeds(data, n); }

    // One line on what the fault is: "E3 81 is cut off at the end", ...
    std::string Describe(const uint8_t *data, size_t n, const PieceFault &fault) const;

private:
    bool Replacements(const uint8_t *data, size_t n, const std::vector<uint8_t> &output, size_t from,
                      size_t *extra) const;
    bool Search(const uint8_t *data, size_t limit, bool final, PieceFault *fault);
    void Classify(const uint8_t *data, size_t n, bool final, size_t start, size_t end, PieceFault *fault) const;
    bool JapanesePair() const { return converter_.path() != MapPath::Services; }
    // Whether the converter reads some malformed input as characters, so
    // that the source must be walked before it converts: the plug-in's own
    // Japanese pair, and EUC-JP through the services (whose table takes
    // 8E E0-E2 and the C1 bytes).
    bool WalkSource() const { return JapanesePair() || converter_.source().layout == Layout::EucJp; }

    // Strict EUC-JP to Shift-JIS and Shift-JIS to EUC-JP in one pass over
    // the common text (ASCII and the pairs of JIS X 0208 and its extensions,
    // checked against the source's table as they are converted): how much
    // of data[0, n) it converted, which ends at a character the general
    // path must take (or at n). The output goes to `to`, which has room for
    // n bytes; *written, how much it wrote; *lineFeeds, how many line feeds
    // it read. The IBM rows join the table when the pass stops at one.
    size_t ConvertCommon(const uint8_t *data, size_t n, uint8_t *to, size_t *written, uint64_t *lineFeeds);
    // The general path: convert, then walk, count and search.
    bool ConvertChecked(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out, PieceFault *fault,
                        bool *failed, uint64_t *replaced, bool *hasFirst, PieceFault *first);
    // The converter's own output for each defined pair of the source that
    // it writes as one pair of the target, by its two bytes (CommonCell in
    // checked.cpp); 0 elsewhere. Asked of the converter once, so that its rules stay its
    // own; empty when ASCII does not come out as it is (no one-pass
    // conversion).
    template <typename Source, typename Target>
    void LoadCommon(const DefinedCells &cells);
    std::vector<uint16_t> commonPairs_;
    // Shift-JIS's IBM rows (leads FA-FC) into commonPairs_, asked of the
    // converter (which takes them through the services) at the first block
    // that reaches a lead from F0 up; serviceCells_ is the source's table
    // until then, and null after.
    void LoadServiced();
    std::shared_ptr<const DefinedCells> serviceCells_;

    PairMapping &converter_;
    bool replace_;
    DecodeFn decode_;
    CharWalk source_;
    CharWalk target_;
    std::string sourceMark_; // the source character that converts to the replacement
    std::string targetMark_; // the replacement as the target writes it
    std::string sourceName_;
    std::string targetName_;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> cleaned_;
};

} // namespace qlcs_engine

#endif // QLCS_ENGINE_CHECKED_H
