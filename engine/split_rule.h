// The engine's cuts: where a stream may be cut between two calls of "MapString".
//
// The engine converts its input in blocks, yet its output must be exactly what
// one "MapString" over the whole input gives. A cut is safe only where the
// converter of the path keeps no state across it: never inside a character,
// never where EUC-JP widening would see a different tail, never between a
// half-width kana and the sound mark that it takes. Each layout has its own
// rule; the caller keeps the bytes after the cut and adds the next block.
#ifndef QLCS_ENGINE_SPLIT_RULE_H
#define QLCS_ENGINE_SPLIT_RULE_H

#include "char_walk.h"
#include "charset_names.h"

#include <stddef.h>
#include <stdint.h>

namespace qlcs_engine {

// Which converter the plug-in runs for a pair of sets.
enum class MapPath : uint8_t {
    Services,  // every pair but the two below: the conversion services
    EucToSjis, // the plug-in's own EUC-JP to Shift-JIS, with kana widening
    SjisToEuc, // the plug-in's own Shift-JIS to EUC-JP, with kana widening
};

MapPath PathOf(const CharSetName &source, const CharSetName &target);

class SplitRule {
public:
    SplitRule(const CharSetName &source, const CharSetName &target);

    // The largest p in 1..n at which data[0, n) may be cut, so that data[0,
    // p) and everything from p on convert separately to the same bytes as
    // together; 0 when there is no such p yet. data[0] must be a place where
    // a cut was safe (the start of the input, or an earlier cut), and more
    // input follows data[n - 1].
    size_t Find(const uint8_t *data, size_t n) const;

    // Find without the wish for output in one piece (LMBCS targets), for
    // input longer than LongestPiece.
    size_t FindAnyway(const uint8_t *data, size_t n) const;

    // How much input waits for its first cut before FindAnyway is asked:
    // 64 blocks (64 MiB at most) for an LMBCS target, else as LongestWait.
    size_t LongestPiece(size_t blockSize) const;
    // How much more input may wait for a cut after that before the run
    // stops (memory stays bounded): four blocks, at least 4 MiB.
    size_t LongestWait(size_t blockSize) const;

private:
    size_t FindPairsOfSingles(const uint8_t *data, size_t n) const;
    size_t FindUtf8(const uint8_t *data, size_t n) const;
    size_t FindUtf16(const uint8_t *data, size_t n) const;
    size_t FindMultibyte(const uint8_t *data, size_t n) const;
    size_t FindLmbcs(const uint8_t *data, size_t n) const;
    size_t FindEucToSjis(const uint8_t *data, size_t n) const;
    size_t FindSjisToEuc(const uint8_t *data, size_t n) const;

    Layout layout_;
    MapPath path_;
    LayoutStepper stepper_;
    bool lmbcsDoubleByteGroup_;
    bool wholeInput_; // no cut at all, up to LongestPiece
    CharWalk walk_;

};

} // namespace qlcs_engine

#endif // QLCS_ENGINE_SPLIT_RULE_H
