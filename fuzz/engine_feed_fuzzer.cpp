// The engine's Converter fed in pieces against one whole Convert of the same
// text: whatever the piece sizes, the output room of each call and the
// engine's block size, the same bytes out, the same ending (complete, fault
// or failure), the same fault (kind, offset, line, bytes, message) or the
// same replacement count and first replacement. A fault's message names the
// line and offset its record holds, and a stopped converter stays stopped.
//
// Each piece is handed over in a block of exactly its size, freed when the
// call returns (a resumed call after OutputFull gets the rest of the piece
// in a new block), and each output room is a block of exactly its size
// followed by poisoned guard bytes: a read past a piece, a write past the
// room or a pointer kept into a piece after the call is caught.
//
// Input: source (1 byte, an index into the engine's sets), target (1 byte,
// likewise), options (1 byte: bit 0 replace; bits 1-3 the pieced
// converter's block size, an index into kBlockSizes; bit 4 the last piece is
// an extra empty one; bit 5 a byte-order mark written; bits 6-7 line ends),
// piece pattern (1 byte), room pattern (1 byte), text.
#include "fuzz_support.h"

#include "engine/charset_names.h"

#include <qlcs/engine.hpp>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using qlcs_engine::Converter;
using qlcs_engine::Fault;
using qlcs_engine::Status;

// Every set the engine converts, by a name it accepts: one row of each
// character set of its table (the LMBCS groups each count as one), then each
// form it wraps around the plug-in (UTF-16 in either order, ISO-2022-JP and
// its extended forms, ASCII).
struct Set {
    std::string name;
    bool lmbcs = false;
};

const std::vector<Set> &Sets()
{
    static const std::vector<Set> sets = [] {
        std::vector<Set> found;
        std::vector<std::pair<uint32_t, uint32_t>> seen;
        for (size_t i = 0; i < qlcs_engine::kCharSetNameCount; ++i) {
            const qlcs_engine::CharSetName &row = qlcs_engine::kCharSetNames[i];
            const std::pair<uint32_t, uint32_t> key(row.charSetId, row.lmbcsGroup);
            if (std::find(seen.begin(), seen.end(), key) == seen.end()) {
                seen.push_back(key);
                found.push_back({row.name, row.layout == qlcs_engine::Layout::Lmbcs});
            }
        }
        std::vector<qlcs_engine::Wrapper> wrappers;
        for (size_t i = 0; i < qlcs_engine::kAliasCount; ++i) {
            const qlcs_engine::Alias &alias = qlcs_engine::kAliases[i];
            if (alias.wrapper != qlcs_engine::Wrapper::None &&
                std::find(wrappers.begin(), wrappers.end(), alias.wrapper) == wrappers.end()) {
                wrappers.push_back(alias.wrapper);
                found.push_back({alias.alias, false});
            }
        }
        return found;
    }();
    return sets;
}

// Block sizes of the pieced converter; the whole one keeps the default, so
// that a short text is one call of the plug-in there.
const size_t kBlockSizes[] = {1, 2, 3, 5, 8, 17, 64, size_t(1) << 20};

const qlcs_host::Plugin &SharedPlugin()
{
    static const qlcs_host::Plugin plugin(QLCS_BUILD_DIR "/lib/libqlcs.so");
    FUZZ_CHECK(plugin.ok(), "cannot load the plug-in: %s", plugin.error().c_str());
    return plugin;
}

// Sizes from a one-byte pattern: the low nibble is the largest (plus one),
// the high nibble steps through the sizes below it, so that one pattern
// gives a fixed size and others a changing one. Sizes of 0 only where
// allowed, and never twice in a row.
class Sizes {
public:
    Sizes(uint8_t pattern, bool zeroAllowed)
        : largest_(size_t(pattern & 0x0F) + 1), step_(pattern >> 4), zeroAllowed_(zeroAllowed)
    {}
    size_t Next()
    {
        size_t size = largest_;
        if (step_ != 0) {
            state_ = (state_ + step_) % (largest_ + 1);
            size = state_;
        }
        if (size == 0 && (!zeroAllowed_ || lastWasZero_)) {
            size = 1;
        }
        lastWasZero_ = size == 0;
        return size;
    }

private:
    size_t largest_;
    size_t step_;
    bool zeroAllowed_;
    size_t state_ = 0;
    bool lastWasZero_ = false;
};

enum class Ending { Complete, Fault, Failed };

const char *EndingName(Ending ending)
{
    return ending == Ending::Complete ? "complete" : ending == Ending::Fault ? "fault" : "failed";
}

struct Outcome {
    std::string output;
    Ending ending = Ending::Complete;
    bool hasFault = false;
    Fault fault;
    uint64_t replaced = 0;
    bool hasFirst = false;
    Fault first;
};

void Record(const Converter &converter, Outcome *outcome)
{
    if (const Fault *fault = converter.fault()) {
        outcome->hasFault = true;
        outcome->fault = *fault;
    }
    outcome->replaced = converter.replaced();
    if (const Fault *first = converter.firstReplaced()) {
        outcome->hasFirst = true;
        outcome->first = *first;
    }
}

Outcome Whole(Converter &converter, const std::string &text)
{
    Outcome outcome;
    if (converter.Convert(text, &outcome.output)) {
        outcome.ending = Ending::Complete;
    } else {
        outcome.ending = converter.fault() != nullptr ? Ending::Fault : Ending::Failed;
    }
    Record(converter, &outcome);
    return outcome;
}

// Feeds text in pieces into small rooms, checking each call's own promises
// on the way: nothing taken beyond the piece or written beyond the room,
// InputEmpty only with the whole piece taken, OutputFull only with the room
// full, and progress on every call.
Outcome Pieced(Converter &converter, const std::string &text, uint8_t piecePattern, uint8_t roomPattern, bool emptyLast)
{
    converter.Reset();
    Outcome outcome;
    Sizes pieces(piecePattern, !emptyLast);
    Sizes rooms(roomPattern, true);
    size_t position = 0;
    size_t pieceEnd = 0;
    bool last = false;
    bool nextPiece = true; // after InputEmpty; after OutputFull the rest of the piece comes again
    // Every call takes a byte, writes a byte or ends: a generous bound.
    const size_t callLimit = 4 * (text.size() + 16) * 64 + 1024;
    for (size_t calls = 0;; ++calls) {
        FUZZ_CHECK(calls < callLimit, "no end after %zu calls (%zu of %zu bytes taken)", calls, position, text.size());
        if (nextPiece) {
            nextPiece = false;
            pieceEnd = std::min(text.size(), position + pieces.Next());
            last = emptyLast ? position == text.size() : pieceEnd == text.size();
        }
        const size_t n = pieceEnd - position;
        const size_t room = rooms.Next();
        fuzz::ExactBytes piece(reinterpret_cast<const uint8_t *>(text.data()) + position, n, false);
        fuzz::GuardedBuffer output(room);
        const qlcs_engine::Result result = converter.Feed(piece.data(), n, output.data(), room, last);
        FUZZ_CHECK(output.GuardIntact(), "wrote past a room of %zu bytes", room);
        FUZZ_CHECK(result.consumed <= n, "took %zu bytes of a piece of %zu", result.consumed, n);
        FUZZ_CHECK(result.written <= room, "wrote %zu bytes into a room of %zu", result.written, room);
        outcome.output.append(reinterpret_cast<const char *>(output.data()), result.written);
        position += result.consumed;
        if (result.status == Status::Fault || result.status == Status::Failed) {
            outcome.ending = result.status == Status::Fault ? Ending::Fault : Ending::Failed;
            FUZZ_CHECK((converter.fault() != nullptr) == (result.status == Status::Fault),
                       "status %s but fault() is %s", result.status == Status::Fault ? "Fault" : "Failed",
                       converter.fault() != nullptr ? "set" : "null");
            // A stopped conversion stays stopped: the rest of the piece is
            // neither taken nor written.
            fuzz::GuardedBuffer again(room);
            const qlcs_engine::Result after =
                converter.Feed(piece.data() + result.consumed, n - result.consumed, again.data(), room, last);
            FUZZ_CHECK(after.status == result.status && after.consumed == 0 && after.written == 0,
                       "after it stopped, a call took %zu bytes and wrote %zu", after.consumed, after.written);
            break;
        }
        if (result.status == Status::InputEmpty) {
            FUZZ_CHECK(result.consumed == n, "InputEmpty with %zu of %zu bytes taken", result.consumed, n);
            if (last) {
                break;
            }
            nextPiece = true;
        } else {
            FUZZ_CHECK(result.written == room, "OutputFull with %zu of %zu bytes of room written", result.written,
                       room);
        }
    }
    Record(converter, &outcome);
    return outcome;
}

std::string Hex(const std::string &bytes)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < bytes.size() && i < 48; ++i) {
        snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(bytes[i]));
        text += byte;
    }
    return bytes.size() > 48 ? text + "..." : text;
}

bool SameFault(const Fault &a, const Fault &b)
{
    return a.kind == b.kind && a.offset == b.offset && a.line == b.line && a.bytes == b.bytes &&
           a.hasCodePoint == b.hasCodePoint && a.codePoint == b.codePoint && a.message == b.message;
}

// Where the two outcomes differ, in one line; empty when they agree. A
// failure of the services is compared by its ending alone: its message
// names the block, which depends on the block size.
std::string Difference(const Outcome &whole, const Outcome &pieced)
{
    if (whole.ending != pieced.ending) {
        return std::string("whole ") + EndingName(whole.ending) + ", pieced " + EndingName(pieced.ending) +
               (whole.hasFault ? " (whole: " + whole.fault.message + ")" : "") +
               (pieced.hasFault ? " (pieced: " + pieced.fault.message + ")" : "");
    }
    if (whole.output != pieced.output) {
        size_t at = 0;
        while (at < whole.output.size() && at < pieced.output.size() && whole.output[at] == pieced.output[at]) {
            ++at;
        }
        return "output differs from byte " + std::to_string(at) + ": whole " + std::to_string(whole.output.size()) +
               " bytes [" + Hex(whole.output.substr(at)) + "], pieced " + std::to_string(pieced.output.size()) +
               " bytes [" + Hex(pieced.output.substr(at)) + "]";
    }
    if (whole.hasFault != pieced.hasFault || (whole.hasFault && !SameFault(whole.fault, pieced.fault))) {
        return "fault differs: whole \"" + whole.fault.message + "\" [" + Hex(whole.fault.bytes) + "], pieced \"" +
               pieced.fault.message + "\" [" + Hex(pieced.fault.bytes) + "]";
    }
    if (whole.replaced != pieced.replaced) {
        return "replaced " + std::to_string(whole.replaced) + " whole, " + std::to_string(pieced.replaced) + " pieced";
    }
    if (whole.hasFirst != pieced.hasFirst || (whole.hasFirst && whole.first.message != pieced.first.message)) {
        return "first replacement differs: whole \"" + whole.first.message + "\", pieced \"" + pieced.first.message +
               "\"";
    }
    return std::string();
}

qlcs_engine::Options WithBlocks(qlcs_engine::Options options, size_t blockSize)
{
    options.blockSize = blockSize;
    return options;
}

// Converters stay open across inputs, as a host keeps them, and are Reset
// before each use; a few of the latest pairs are kept.
struct Opened {
    std::string key;
    std::unique_ptr<Converter> whole, pieced;
};

Opened &Open(const std::string &from, const std::string &to, const qlcs_engine::Options &options, size_t blockSize)
{
    static std::vector<Opened> cache;
    const std::string key = from + '\n' + to + '\n' + char('0' + int(options.policy)) +
                            char('0' + int(options.lineEnd)) + char('0' + int(options.writeByteOrderMark)) +
                            std::to_string(blockSize);
    for (Opened &opened : cache) {
        if (opened.key == key) {
            return opened;
        }
    }
    constexpr size_t kKept = 24;
    if (cache.size() == kKept) {
        cache.erase(cache.begin());
    }
    Opened opened;
    opened.key = key;
    opened.whole = std::make_unique<Converter>(SharedPlugin(), from.c_str(), to.c_str(), options);
    opened.pieced =
        std::make_unique<Converter>(SharedPlugin(), from.c_str(), to.c_str(), WithBlocks(options, blockSize));
    cache.push_back(std::move(opened));
    return cache.back();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<Set> &sets = Sets();
    fuzz::Input input(data, size);
    const std::string &from = sets[input.Byte() % sets.size()].name;
    const Set &target = sets[input.Byte() % sets.size()];
    const std::string &to = target.name;
    const uint8_t flags = input.Byte();
    const uint8_t piecePattern = input.Byte();
    const uint8_t roomPattern = input.Byte();
    const std::string text(reinterpret_cast<const char *>(input.Rest()), input.RestSize());

    qlcs_engine::Options options;
    options.policy = (flags & 1) != 0 ? qlcs_engine::Policy::Replace : qlcs_engine::Policy::Strict;
    size_t blockSize = kBlockSizes[(flags >> 1) & 7];
    // LMBCS output is one piece up to 64 blocks of input: the group bytes it
    // writes follow what came before, so a cut may choose other group bytes
    // for the same text. Beyond that length the engine cuts anyway, by
    // design; the pieced converter's blocks are made large enough not to.
    while (target.lmbcs && 64 * blockSize < text.size()) {
        blockSize *= 2;
    }
    const bool emptyLast = (flags & 0x10) != 0;
    options.writeByteOrderMark = (flags & 0x20) != 0;
    options.lineEnd = qlcs_engine::LineEnd(flags >> 6);

    Opened &opened = Open(from, to, options, blockSize);
    FUZZ_CHECK(opened.whole->ok() == opened.pieced->ok(), "%s to %s opens with one block size only: %s", from.c_str(),
               to.c_str(), (opened.whole->ok() ? opened.pieced : opened.whole)->error().c_str());
    if (!opened.whole->ok()) {
        const std::string &error = opened.whole->error();
        FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos, "%s to %s: refused with \"%s\"",
                   from.c_str(), to.c_str(), error.c_str());
        return 0;
    }
    const Outcome whole = Whole(*opened.whole, text);
    const Outcome pieced = Pieced(*opened.pieced, text, piecePattern, roomPattern, emptyLast);
    std::string difference = Difference(whole, pieced);
    if (!difference.empty()) {
        // The same again on converters opened afresh, which tells a piece
        // fault from state that an earlier input left behind a Reset.
        Converter freshWhole(SharedPlugin(), from.c_str(), to.c_str(), options);
        Converter freshPieced(SharedPlugin(), from.c_str(), to.c_str(), WithBlocks(options, blockSize));
        const std::string fresh =
            Difference(Whole(freshWhole, text), Pieced(freshPieced, text, piecePattern, roomPattern, emptyLast));
        FUZZ_CHECK(!fresh.empty(), "%s to %s: converters used before differ, fresh ones agree: %s", from.c_str(),
                   to.c_str(), difference.c_str());
    }
    FUZZ_CHECK(difference.empty(), "%s to %s, %s, block %zu, pieces %02X, rooms %02X%s: %s", from.c_str(), to.c_str(),
               (flags & 1) != 0 ? "replace" : "strict", blockSize, piecePattern, roomPattern,
               emptyLast ? ", empty last piece" : "", difference.c_str());
    if (whole.hasFault) {
        const Fault &fault = whole.fault;
        FUZZ_CHECK(fault.offset <= text.size(), "fault at %llu in %zu bytes",
                   static_cast<unsigned long long>(fault.offset), text.size());
        FUZZ_CHECK(!fault.message.empty() && fault.message.find('\n') == std::string::npos, "fault message \"%s\"",
                   fault.message.c_str());
        // The message says the line and offset that the record holds.
        const std::string offset = "byte offset " + std::to_string(fault.offset) + ":";
        const std::string line = "line " + std::to_string(fault.line) + ",";
        FUZZ_CHECK((fault.message.find("byte offset ") == std::string::npos ||
                    fault.message.find(offset) != std::string::npos) &&
                       (fault.message.rfind("line ", 0) != 0 || fault.message.rfind(line, 0) == 0),
                   "%s to %s: the fault is at line %llu, byte offset %llu, its message \"%s\"", from.c_str(),
                   to.c_str(), static_cast<unsigned long long>(fault.line),
                   static_cast<unsigned long long>(fault.offset), fault.message.c_str());
    }
    // Nothing grows without bound: no set pair writes more than 16 bytes
    // for one input byte (an ISO-2022-JP character with its two escapes is
    // the longest), plus a byte-order mark and a final escape.
    FUZZ_CHECK(whole.output.size() <= 16 * text.size() + 16, "%zu bytes written for %zu", whole.output.size(),
               text.size());
    return 0;
}
