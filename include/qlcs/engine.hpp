// The qlcs conversion engine: strict or replacing conversion between any
// two character sets the plug-in knows, by IANA, iconv or the plug-in's own
// names, in pieces of any size into output room of any size.
//
//   qlcs_engine::Converter converter("Shift_JIS", "UTF-8");   // strict, the default plug-in
//   qlcs_engine::Result r = converter.Feed(piece, n, out, room, last);
//   // r.consumed input bytes were taken, r.written output bytes written;
//   // r.status: InputEmpty (give more input), OutputFull (give more room,
//   // then the rest of the piece), Fault (converter.fault() says what and
//   // where; nothing after it is written; SkipFault() steps over it),
//   // Failed (converter.error()).
//
// The shape is iconv(3)'s (a call takes what it can and says why it
// stopped, so the caller resumes there) with ICU's and encoding_rs's `last`
// flag for the final piece. Pieces may be cut anywhere: the output is the
// bytes of one conversion of the whole input. Memory stays bounded whatever
// the input: a few blocks of input and their output.
//
// The plug-in: a Converter opened by names alone (or with an empty
// Options::plugin) loads the default one, DefaultPluginPath(), and keeps it
// loaded while it lives; one opened on a Plugin needs that Plugin to
// outlive it.
//
// Threads, as host.hpp's: a Converter belongs to one thread at a time;
// different Converters may run on different threads at once. Nothing
// throws, but an exception from ConvertAll's Reader or Writer, which
// reaches its caller.
//
// <qlcs/charsets.hpp> lists the names and describes their sets;
// <qlcs/engine.h> is the same engine for C.
#ifndef QLCS_ENGINE_HPP
#define QLCS_ENGINE_HPP

#include <qlcs/host.hpp>

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

namespace qlcs_engine {

enum class Policy : uint8_t {
    Strict,  // the first fault stops the conversion
    Replace, // a fault becomes the target's replacement character, counted
    Drop,    // a fault is left out of the output, counted (iconv's //IGNORE)
    Translit, // as Strict, with Options::transliterate: what cannot be transliterated stops it
};

// How line ends are written: as converted, or every one (LF, CR LF or CR)
// as the chosen kind, in targets whose line ends are the ASCII bytes.
enum class LineEnd : uint8_t { Keep, Unix, Dos, Mac };

struct Options {
    Policy policy = Policy::Strict;
    bool writeByteOrderMark = false; // UTF-8 and UTF-16 targets; "UTF-16" writes one anyway
    LineEnd lineEnd = LineEnd::Keep;
    size_t blockSize = size_t(1) << 20; // input converted per call of the plug-in
    std::string baseDir; // the plug-in's base directory ("/" at the end); empty: the plug-in's own
    // Policy::Replace: what is written for each character that does not
    // convert, as UTF-8 text, written in the target's encoding (at most 16
    // bytes); empty: U+FFFD into UTF-8, UTF-16 and UTF-32 (and the other
    // forms of Unicode), the target's own "?" elsewhere. (The readers of
    // ISO-2022-JP and US-ASCII write "?" for bytes they cannot read.)
    std::string replacement;
    // A character the target lacks is written as the nearest it holds
    // (through ICU's transliterators: "é" as "e", "€" as "EUR"); what still
    // cannot be written is handled as the policy says (iconv's //TRANSLIT).
    bool transliterate = false;
    // Converter(from, to, options): the plug-in to load; empty: the default.
    std::string plugin;
};

// Why a Converter did not open (ok() false); error() says it in words.
enum class OpenError : uint8_t {
    None,
    UnknownName,    // a name no set answers to
    NoSuchPair,     // both names known, this conversion not there (a read-only target)
    PluginNotFound, // the plug-in is not loaded
    ServicesFailed, // the plug-in is, its conversion services could not be loaded
    Unsupported,    // an option this pair or this version cannot do
    BadArgument,    // a null name, a replacement out of bounds
    NoMemory,
};

enum class FaultKind : uint8_t {
    Malformed,  // bytes that are not a character of the source
    Undefined,  // a well-formed character that the source set does not define
    CutOff,     // a character cut off by the end of the input
    Unmappable, // a character that the target cannot hold
};

struct Fault {
    FaultKind kind = FaultKind::Malformed;
    uint64_t offset = 0; // in the input, counted from the first byte ever fed
    uint64_t line = 1;   // 1 for the first line
    std::string bytes;   // the bytes at fault, as they were in the input when known
    bool hasCodePoint = false;
    uint32_t codePoint = 0;
    std::string message; // one line: "line 3, byte offset 17: U+1F600 (bytes F0 9F 98 80) cannot be represented in Shift_JIS"
};

enum class Status : uint8_t {
    InputEmpty, // every byte of the piece was taken; with `last`, the conversion is complete
    OutputFull, // the room is full: call again with more room and the rest of the piece
    Fault,      // strict: the text before the fault is written, nothing after it
    Failed,     // the plug-in or its services failed, or a misuse; error() says how
};

struct Result {
    Status status = Status::InputEmpty;
    // Bytes of the piece taken. On Fault this may run past the fault's
    // bytes: the converter holds those it took after them, and converts
    // them once SkipFault() has stepped over the fault (without that they
    // are never written; fault()->offset says where the conversion
    // stopped).
    size_t consumed = 0;
    size_t written = 0;  // bytes of output written
};

// The plug-in a Converter opened by names alone loads: the file that the
// environment variable QLCS_PLUGIN names when it is set and not empty (and
// the program is not set-user-ID or set-group-ID), else the installed one:
// from the shared library, <libdir>/qlcs/lib/libqlcs.so beside it when
// there is one (a tree installed anywhere, or moved), else the configured
// install's <libdir>/qlcs/lib/libqlcs.so.
std::string DefaultPluginPath();

class Converter {
public:
    Converter();
    // Opens `from` into `to` (names as Resolve accepts them) on the plug-in
    // options.plugin names, or the default one; ok() or error().
    Converter(const char *from, const char *to, const Options &options = Options());
    // The same on a plug-in already loaded, which must outlive it.
    Converter(const qlcs_host::Plugin &plugin, const char *from, const char *to, const Options &options = Options());
    Converter(Converter &&) noexcept;
    Converter &operator=(Converter &&) noexcept;
    ~Converter();

    bool ok() const;
    // Why it did not open, or why the last call failed.
    const std::string &error() const;
    OpenError openError() const;

    // Converts piece[0, n) into output[0, room). `last`: nothing follows
    // this piece. Call again after InputEmpty with the next piece, after
    // OutputFull with the rest of this one (piece + consumed); with `last`,
    // call until InputEmpty, which then means the output is complete (a
    // further Feed is refused with Failed until Reset or NextInput). After
    // Fault, every Feed gives Fault again until SkipFault.
    Result Feed(const void *piece, size_t n, void *output, size_t room, bool last);

    // After Fault: steps over the fault's bytes and lets the conversion go
    // on from the byte after them (call Feed again, with the rest of the
    // piece and the same `last`). Offsets, lines and counts go on as they
    // were; nothing is written for the fault, and skipped() counts it.
    // False, with error() saying why, when there is no fault or it cannot
    // be stepped over (bytes the readers of ISO-2022-JP or US-ASCII refused,
    // input with no character boundary, a fault of ConvertAll).
    bool SkipFault();
    uint64_t skipped() const;

    // While every byte fed so far is ASCII, read by a UTF-8 or US-ASCII
    // source: reads the rest of the input as `from` (a set that reads ASCII
    // as ASCII, not UTF-16, EBCDIC or LMBCS), so that the output is that of
    // the whole input converted from `from`, as the ASCII before reads the
    // same in both. Offsets, lines, counts and the output go on as they
    // were. Call it between two Feeds, before the last piece. False, with
    // error() saying why and the conversion going on as it was, otherwise.
    // The pair is `from`'s from then on, after Reset or NextInput too.
    bool SwitchSource(const char *from);

    // A whole string: output replaced by the result. Peak memory is the
    // output and one block. False on a fault (fault()) or a failure
    // (error()), with output holding the text before the fault.
    bool Convert(const std::string &input, std::string *output);

    // A whole input, from `read` (fills up to `room` bytes and returns how
    // many, 0 at the end, -1 to stop) to `write` (false to stop), converted
    // on `threads` threads with a pair of handles each: the input is cut at
    // character boundaries into blocks, and the output and the first fault
    // are those of one conversion, written in input order (strict: nothing
    // after the fault). At most two blocks per thread are held at once.
    // InputEmpty when all is converted; Fault, or Failed (also when `read`
    // or `write` stopped it, as error() then says). Starts afresh, as Reset.
    // An exception thrown by `read` or `write` stops the threads and then
    // reaches the caller, with the converter as after a Reset.
    using Reader = std::function<long(void *buffer, size_t room)>;
    using Writer = std::function<bool(const void *bytes, size_t n)>;
    Status ConvertAll(const Reader &read, const Writer &write, unsigned threads);
    // The same from a source that any thread may read at any offset at
    // once, as pread(2) reads a regular file (up to `room` bytes from
    // `offset`, their count, 0 at the end, -1 to stop): each thread reads
    // and cuts a range of its own; `write` is called on the caller's thread,
    // in input order. A source that one thread finds shorter than another,
    // or with other bytes at the cut between them, stops it (Failed). Pairs without cuts that can be found from the middle of
    // the input are read from start to end, as by ConvertAll.
    using ReaderAt = std::function<long(void *buffer, size_t room, uint64_t offset)>;
    Status ConvertAllAt(const ReaderAt &readAt, const Writer &write, unsigned threads);

    // The fault that stopped a strict conversion, or null.
    const Fault *fault() const;
    // With Policy::Replace or Drop: how many characters were replaced or
    // left out, and the first.
    uint64_t replaced() const;
    const Fault *firstReplaced() const;

    // Starts a new conversion on the same pair (offsets, state and counts
    // from zero).
    void Reset();
    // Starts the next input of the same output: as Reset, but a byte-order
    // mark already written is not written again.
    void NextInput();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What opening a Converter checks before it asks the plug-in: the names,
// and what the options ask of the target. A Converter refuses exactly what
// this refuses, with the same OpenError and message; a host may call it
// first, to refuse a command before loading the plug-in. `from` null: the
// target and the options alone (a source still to be told).
struct OpenCheck {
    enum class Subject : uint8_t {
        None,
        Source,  // the source name is unknown
        Target,  // the target name is unknown (UnknownName), or names a read-only set (NoSuchPair)
        LineEnd, // Options::lineEnd cannot rewrite this target's line ends (Unsupported)
        Options, // the policy or the replacement (Unsupported or BadArgument)
    };
    OpenError error = OpenError::None;
    Subject subject = Subject::None;
    std::string message; // as Converter::error() would say it
    bool ok() const { return error == OpenError::None; }
};
OpenCheck CheckOpen(const char *from, const char *to, const Options &options = Options());

// Whether `name` is a character-set name the engine knows (IANA, iconv or
// the plug-in's own, case and punctuation blind); `canonical` gets the
// plug-in's name or the engine's wrapped name ("UTF-16LE", "ISO-2022-JP").
bool Resolve(const char *name, std::string *canonical = nullptr);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_HPP
