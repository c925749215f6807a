// Conversion through ICU, for every pair with a side the plug-in does not
// serve (and for US-ASCII as a target, and //TRANSLIT): the source read by
// an ICU converter into UTF-16, the UTF-16 written by another. A plug-in set
// whose table is ICU's (UTF-8, UTF-16, the ISO-8859 and Windows sets,
// KOI8-R, EBCDIC, GBK, Big5, CP949) goes through ICU too, as it reads and
// writes the same there; one that the plug-in converts with tables of its
// own (Shift-JIS, EUC-JP, ISO-2022-JP as a target, the IBM PC code pages,
// LMBCS) is converted by the plug-in's path into or out of UTF-8, and ICU
// takes the other side from there.
//
// It gives what the plug-in's path gives: strict by default, the first
// malformed, undefined, cut-off or unmappable character placed (absolute
// offset, line, bytes, code point) and described in one line; replaced
// (counted, the first placed) or dropped; pieces of any size into room of
// any size, the bytes of one whole conversion, as ICU's converters keep
// their state between calls and are flushed with the last piece alone.
#ifndef QLCS_ENGINE_ICU_ICU_ROUTE_H
#define QLCS_ENGINE_ICU_ICU_ROUTE_H

#include "charset_names.h"
#include "read_memory.h"

#include <qlcs/engine.hpp>

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace qlcs_engine {

class IcuRoute {
public:
    // Whether the pair must go through ICU: a side the plug-in does not
    // serve, US-ASCII as the target, or transliteration asked for.
    static bool Wanted(const ResolvedName &source, const ResolvedName &target, const Options &options);

    IcuRoute();
    ~IcuRoute();
    IcuRoute(const IcuRoute &) = delete;
    IcuRoute &operator=(const IcuRoute &) = delete;

    // `sourceName` and `targetName` as the caller typed them (for
    // messages). False with `error` when a side has no ICU form or the
    // options do not fit the pair.
    bool Open(const qlcs_host::Plugin &plugin, const ResolvedName &source, const ResolvedName &target,
              const std::string &sourceName,
              const std::string &targetName, const Options &options, std::string *error);

    // As Converter's.
    Result Feed(const void *piece, size_t n, void *output, size_t room, bool last);
    Status ConvertAll(const Converter::Reader &read, const Converter::Writer &write);
    const Fault *fault() const;
    uint64_t replaced() const;
    const Fault *firstReplaced() const;
    void Reset();
    void NextInput();

    // Where the input may be cut into blocks that routes of their own
    // convert apart, each from the initial state as a whole input, with the
    // bytes and faults of one conversion: a single-byte source anywhere;
    // UTF-8 after a byte below 0x80, or (into a target that writes no pair
    // of characters as one code) before a lead byte that follows a whole
    // character; a double-byte source after two bytes below 0x80 in a row.
    // None where a side keeps state (shifts, a byte-order mark, a header
    // written once, transliteration's context).
    enum class Cuts : uint8_t { None, Anywhere, AfterAscii, AtUtf8Character, AfterTwo };
    Cuts BlockCuts() const;
    // Converts data[0, n) from the initial state as a whole input, its
    // output appended to *output. `atStart`: the block starts the input (a
    // leading mark is dropped); else it goes on from a cut. InputEmpty,
    // Fault (fault()) or Failed.
    Status ConvertBlock(const uint8_t *data, size_t n, bool atStart, std::vector<uint8_t, ReadMemory<uint8_t>> *output);
    // Starts again in the middle of an input, at a cut: as Reset, but a
    // mark is text there and none is written.
    void Resume();
    // Line feeds read since the input (or the block) started.
    uint64_t lineFeeds() const;
    // The outcome of a conversion made in blocks by other routes, answered
    // by fault(), replaced() and firstReplaced() from now on.
    void Adopt(Status stop, const Fault *fault, uint64_t replaced, const Fault *first);
    // Moves a fault placed in a block to where the block stands: `offset`
    // bytes and `lineFeeds` line feeds before it.
    static void Place(Fault *fault, uint64_t offset, uint64_t lineFeeds);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The replacement that the plug-in's path writes into `target` instead of
// its own ("?", "~"), as the bytes the plug-in writes (before a UTF-16
// byte order is applied): U+FFFD into UTF-8 and UTF-16, or the one asked
// for. Empty when the plug-in's own stands. False, with `error`, when the
// target cannot hold the one asked for.
bool PluginReplacement(const ResolvedName &target, const std::string &asked, const std::string &targetName,
                       std::string *bytes, std::string *error);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_ICU_ICU_ROUTE_H
