// The converter's pipeline: input taken through the source's reader into
// `pending`, cut where the result cannot change, each piece converted and
// checked once, and its output, through the target's writer, queued for
// the caller. Feed (engine.cpp) drives it one piece at a time on the
// caller's thread; ConvertAll (parallel.cpp) cuts the same way and has the
// pieces checked on worker threads, committing them in input order.
#ifndef QLCS_ENGINE_PIPELINE_H
#define QLCS_ENGINE_PIPELINE_H

#include <qlcs/engine.hpp>

#include "checked.h"
#include "converter.h"
#include "filters.h"
#include "icu/icu_route.h"
#include "split_rule.h"

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qlcs_engine {

// One piece converted and checked (on any thread, with its own
// CheckedConversion), then committed into the output in input order.
struct Piece {
    std::vector<uint8_t> output;
    // The output was written into the caller's room instead (this many
    // bytes there, `output` empty): CheckPiece with a room.
    bool inRoom = false;
    size_t roomWritten = 0;
    bool ok = true;
    bool failed = false;
    PieceFault fault;
    uint64_t replaced = 0;
    bool hasFirst = false;
    bool newFirst = false; // `first` was found in this piece
    PieceFault first;
    uint64_t lineFeeds = 0;
    bool final = false;
};

// Converts and checks data[0, n) into *piece; `haveFirst`: the first
// replacement is known already, and not searched for again. With `room`,
// output that can go straight there does (piece->inRoom).
bool CheckPiece(CheckedConversion &with, const uint8_t *data, size_t n, bool final, bool haveFirst, Piece *piece,
                PieceRoom *room = nullptr);

struct Converter::Impl {
    std::shared_ptr<qlcs_host::Plugin> ownPlugin; // opened by names alone: the plug-in loaded for it
    const qlcs_host::Plugin *plugin = nullptr;
    Options options;
    ResolvedName source, target;
    std::string sourceName, targetName; // as the caller named them
    std::string baseDir;
    std::string error;
    OpenError openError = OpenError::None;
    bool opened = false;

    PairMapping pair;
    std::unique_ptr<IcuRoute> icu; // a pair converted through ICU; then nothing below is used
    // With Replace: the replacement written instead of the plug-in's own
    // (U+FFFD into UTF-8 and UTF-16, or the one asked for), as the plug-in
    // writes it; each fault is then found as under Drop and this written in
    // its place. Empty: the plug-in's own stands.
    std::string substitute;
    std::unique_ptr<SplitRule> rule;
    std::unique_ptr<CharWalk> walk;
    std::unique_ptr<CheckedConversion> checked;
    std::unique_ptr<InputFilter> inputFilter;
    std::unique_ptr<OutputFilter> outputFilter;

    std::vector<uint8_t> pending, filtered;
    std::vector<uint8_t> queue; // output not yet handed out, from queueAt
    size_t queueAt = 0;
    uint64_t offset = 0; // of pending[0], in what the plug-in reads
    uint64_t line = 1;   // of pending[0]
    uint64_t taken = 0;  // input bytes taken so far
    bool ended = false;     // the last input byte is in pending
    bool finished = false;  // everything is converted and in the queue
    bool completed = false; // and handed out: a further Feed is a misuse
    bool grow = false;      // no cut in pending: take more input than a block
    bool refusedInput = false; // the reader refused bytes: a fault once what came before is committed
    bool asciiSoFar = true;    // every byte taken is below 0x80
    bool stopped = false;
    Status stopStatus = Status::InputEmpty;
    Fault fault;
    // Where SkipFault goes on: pending[0, skipTo) is done with, of which
    // pending[0, skipFrom) is already counted in offset and line. skipTo 0:
    // the fault cannot be stepped over (skipWhy says why).
    size_t skipFrom = 0, skipTo = 0;
    const char *skipWhy = "";
    uint64_t skipped = 0;
    bool hasFirst = false;
    Fault first;
    uint64_t replaced = 0;

    // Opening, and starting again.
    bool Open(const qlcs_host::Plugin &host, const char *from, const char *to, const Options &settings);
    bool Refuse(OpenError why, std::string message)
    {
        openError = why;
        error = std::move(message);
        return false;
    }
    // The plug-in's own replacement is written and counted by the checker.
    bool Replacing() const { return options.policy == Policy::Replace && substitute.empty(); }
    // A new CheckedConversion on `with`, as this converter's.
    std::unique_ptr<CheckedConversion> NewChecker(PairMapping &with) const;
    void Restart(bool newOutput);

    Piece piece;
    // Commits data[0, n), checked into `piece`: its output queued (or
    // already in the caller's room, counted in roomWritten), its counts
    // taken, or the fault that stops the conversion. `fromPending`: data is
    // pending's own, so that a fault in it may be stepped over.
    bool Commit(const uint8_t *data, size_t n, Piece &piece, bool fromPending);
    // Output Commit left in the caller's room, for Feed to count as written.
    size_t roomWritten = 0;

    // The one step both drivers take after input has come in: a piece to
    // convert (pending[0, *cut)), more input needed, or a stop (the fault
    // recorded). `settle` commits every piece still in flight first, as a
    // fault found now comes after them; false when one of them stopped.
    enum class Next { Piece, MoreInput, Stop };
    Next Advance(size_t *cut, const std::function<bool()> &settle);

    // Input through the reader into pending. False when the reader refused
    // bytes (refusedInput set; Advance then reports them).
    bool Take(const uint8_t *data, size_t n, bool final);
    // Converts and commits pending[0, cut). `room`: the caller's room
    // after what it holds already, which the output may go straight into
    // (only while nothing waits in the queue and no writer rewrites the
    // output: it would come before, or be rewritten); Commit counts it in
    // roomWritten.
    bool ConvertPiece(size_t cut, PieceRoom *room = nullptr);
    void Queue(std::vector<uint8_t> &bytes); // may take the bytes
    void Replacement(); // the substitute, queued after everything before it
    size_t Drain(uint8_t *output, size_t room);
    void Finish();
    bool SkipFault();
    bool SwitchSource(const char *from);

private:
    // The next cut in pending, or 0; false when pending has grown past any
    // cut.
    bool NextCut(size_t *cut);
    void NoCutFault();
    // The reader refused bytes (its message in fault): what it took before
    // them is converted and committed as any piece, so that a fault in it
    // is the one reported; else the refused bytes are.
    void FilterFault();
    void FinishOutput(); // the writer's end of an output, into the queue
    Fault Locate(const PieceFault &found, const uint8_t *data, size_t n) const;
    void Stop(Status status)
    {
        stopped = true;
        stopStatus = status;
    }
};

std::string Where(uint64_t line, uint64_t offset);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_PIPELINE_H
