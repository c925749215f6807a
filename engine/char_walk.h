// Stepping through text one character at a time, by the byte layout
// of its character set. Used to check a source before it is converted (a
// malformed or cut-off character), to count the replacement characters on
// both sides of a conversion, and to find character boundaries to cut at.
#ifndef QLCS_ENGINE_CHAR_WALK_H
#define QLCS_ENGINE_CHAR_WALK_H

#include "charset_names.h"
#include "defined_cells.h"
#include "byterules/steppers.h"

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace qlcs_engine {

class CharWalk {
public:
    explicit CharWalk(const CharSetName &set);

    // From now on, a well-formed two- or three-byte character that `cells`
    // does not define steps as Undefined (Shift-JIS and EUC-JP).
    void SetDefined(std::shared_ptr<const DefinedCells> cells);

    // From now on, `byte` alone is a whole character (a byte that a reader
    // in front of the plug-in gives for a character of its own).
    void TakeAlone(uint8_t byte);

    // The character at data[0, n), n > 0.
    qlcs_byterules::Step Step(const uint8_t *data, size_t n) const;

    // The first character that is not Whole in data[0, n) (nor, unless
    // `final`, CutOff), as its offset,
    // or n when there is none. `final`: nothing follows data[n - 1], so a
    // cut-off character at the end counts; otherwise it does not.
    // `rare`, when given, is set when a character of two bytes or more was
    // met outside the walk's tables (EUC-JP's code set 3, Shift-JIS leads
    // from F0 up with SetDefined): where the plug-in's own converters may
    // write a replacement.
    size_t FirstFault(const uint8_t *data, size_t n, bool final, qlcs_byterules::Step *fault, bool *rare = nullptr) const;

    // How many characters of data[0, n) are exactly `character`.
    size_t Count(const uint8_t *data, size_t n, const std::string &character) const;

    // How many line feeds data[0, n) holds.
    uint64_t LineFeeds(const uint8_t *data, size_t n) const;

    // The end of the last whole character in data[0, n) reached from data[0]
    // without meeting a malformed one, or 0.
    size_t LastBoundary(const uint8_t *data, size_t n) const;

    Layout layout() const { return layout_; }

private:
    size_t SkipCommon(const uint8_t *data, size_t n, size_t i) const;
    bool SimpleCount(unsigned byte) const; // no trail byte can be `byte`: a byte search counts
    Layout layout_;
    bool ebcdic_;
    LayoutStepper stepper_;
    bool fastTables_ = false;
    uint8_t single_[256];
    uint8_t lead_[256];
    uint8_t trail_[256];
    uint8_t alone_[256] = {}; // TakeAlone's bytes
    bool anyAlone_ = false;
    std::shared_ptr<const DefinedCells> defined_;
    std::vector<uint8_t> pairs_; // with defined_: a bit for each defined lead and trail, by (lead << 8) | trail
};

// How many bytes of data[0, n) are `byte`.
size_t CountByte(const uint8_t *data, size_t n, uint8_t byte);

// "?" as the character set writes it; the services' replacement character.
std::string QuestionMark(const CharSetName &set);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_CHAR_WALK_H
