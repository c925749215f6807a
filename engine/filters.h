// The engine's filters: what it does to the bytes around the plug-in for the names the
// plug-in has no row for, so that every conversion still goes through it:
// UTF-16 in either byte order around the plug-in's machine-order "unicode",
// a byte-order mark read and dropped or written on request, ASCII checked
// on the way in.
#ifndef QLCS_ENGINE_FILTERS_H
#define QLCS_ENGINE_FILTERS_H

#include "charset_names.h"

#include <qlcs/engine.hpp>

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace qlcs_engine {

// Input bytes to the bytes the plug-in reads.
class InputFilter {
public:
    virtual ~InputFilter() = default;
    // Appends the plug-in's bytes for data[0, n) to out; `final` when the
    // input ends after them. False on input the filter cannot read: out
    // then ends with everything before the refused bytes, `refused` says
    // where they are, and error what they are (without the file name or
    // the place).
    virtual bool Filter(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out,
                        std::string *error) = 0;
    // The input offset of a byte offset in what the filter gave, at or
    // after the last offset passed to Consumed.
    virtual uint64_t InputOffset(uint64_t offset) const = 0;
    // Said after a message that shows the bytes the plug-in read, when they
    // are not the input's own.
    virtual const char *BytesNote() const { return nullptr; }
    // Whether the filter turns the order of the bytes of each 16-bit unit
    // (UTF-16 of the other byte order than the machine's): the bytes a
    // message shows are then turned back, as they stand in the input.
    virtual bool SwapsUnits() const { return false; }
    // Everything before this offset (of what the filter gave) is converted.
    virtual void Consumed(uint64_t /*offset*/) {}
    // Before the first Filter: the reader takes over in the middle of an
    // input, where `produced` bytes were given to the plug-in and `offset`
    // input bytes and `line` - 1 line feeds read, in the ASCII state. False
    // for a reader that cannot (UTF-16, whose start decides its order).
    virtual bool StartAt(uint64_t /*produced*/, uint64_t /*offset*/, uint64_t /*line*/) { return false; }
    // The bytes a failed Filter refused: their input offset, kind and bytes.
    struct Refused {
        uint64_t offset = 0;
        FaultKind kind = FaultKind::Malformed;
        std::string bytes;
    };
    Refused refused;
    // What the filter replaced or left out itself, and where the first was.
    uint64_t replaced = 0;
    std::string firstReplaced; // its message, with line and offset
    uint64_t firstReplacedOffset = 0;
    uint64_t firstReplacedLine = 1;
};

// The plug-in's output bytes to the bytes written.
class OutputFilter {
public:
    virtual ~OutputFilter() = default;
    virtual void Filter(const uint8_t *data, size_t n, std::vector<uint8_t> *out) = 0;
    // At the end of each input.
    virtual void Finish(std::vector<uint8_t> * /*out*/) {}
};

struct FilterSettings {
    bool replace;       // -c and //IGNORE: go on past what cannot be read, counted
    bool byteOrderMark; // --bom: write one
    LineEnd lineEnd = LineEnd::Keep; // --eol
    bool leaveOut = false; // with replace, //IGNORE: what cannot be read is left out, not "?"
};

// What an input filter does with bytes it cannot read.
enum class Unreadable : uint8_t {
    Refuse,   // stops: Filter returns false
    Replace,  // "?" in their place, counted
    LeaveOut, // nothing in their place, counted
};
Unreadable UnreadableOf(const FilterSettings &settings);

// Whether --eol can rewrite line ends in this target: a set whose line
// feed and carriage return are the ASCII bytes and never part of another
// character (not UTF-16, EBCDIC or LMBCS).
bool LineEndsRewritable(const ResolvedName &target);

// Null when the source needs nothing but the plug-in.
std::unique_ptr<InputFilter> MakeInputFilter(const ResolvedName &source, const FilterSettings &settings);
// Null when the output is the plug-in's as it is. One per run: a mark is
// written once, at the start of the output.
std::unique_ptr<OutputFilter> MakeOutputFilter(const ResolvedName &target, const FilterSettings &settings);

// ISO-2022-JP (ASCII, JIS X 0201 Roman and katakana, JIS X 0208, JIS X
// 0212) read into EUC-JP, and EUC-JP written as ISO-2022-JP.
std::unique_ptr<InputFilter> MakeIso2022JpInput(Unreadable unreadable);
std::unique_ptr<OutputFilter> MakeIso2022JpOutput();

} // namespace qlcs_engine

#endif // QLCS_ENGINE_FILTERS_H
