// The qlcs conversion engine: strict or replacing conversion between any
// two character sets the plug-in knows, by IANA, iconv or the plug-in's own
// names, in pieces of any size into output room of any size.
//
//   qlcs_host::Plugin plugin(path);
//   qlcs_engine::Converter converter(plugin, "Shift_JIS", "UTF-8");   // strict
//   qlcs_engine::Result r = converter.Feed(piece, n, out, room, last);
//   // r.consumed input bytes were taken, r.written output bytes written;
//   // r.status: InputEmpty (give more input), OutputFull (give more room,
//   // then the rest of the piece), Fault (converter.fault() says what and
//   // where; nothing after it is written), Failed (converter.error()).
//
// The shape is iconv(3)'s (a call takes what it can and says why it
// stopped, so the caller resumes there) with ICU's and encoding_rs's `last`
// flag for the final piece. Pieces may be cut anywhere: the output is the
// bytes of one conversion of the whole input. Memory stays bounded whatever
// the input: a few blocks of input and their output.
//
// Threads, as host.hpp's: a Converter belongs to one thread at a time;
// different Converters may run on different threads at once. The Plugin
// must outlive every Converter opened on it. Nothing throws.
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
    // What Replace writes, as UTF-8; empty: U+FFFD into UTF-8, UTF-16 and
    // UTF-32 (and the other forms of Unicode), the target's "?" elsewhere.
    std::string replacement;
    // A character the target lacks is written as the nearest it holds
    // (through ICU's transliterators: "é" as "e", "€" as "EUR"); what still
    // cannot be written is handled as the policy says (iconv's //TRANSLIT).
    bool transliterate = false;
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
    Failed,     // the plug-in or its services failed; error() says how
};

struct Result {
    Status status = Status::InputEmpty;
    size_t consumed = 0; // bytes of the piece taken
    size_t written = 0;  // bytes of output written
};

class Converter {
public:
    Converter();
    // Opens `from` into `to` (names as Resolve accepts them); ok() or error().
    Converter(const qlcs_host::Plugin &plugin, const char *from, const char *to, const Options &options = Options());
    Converter(Converter &&) noexcept;
    Converter &operator=(Converter &&) noexcept;
    ~Converter();

    bool ok() const;
    const std::string &error() const;

    // Converts piece[0, n) into output[0, room). `last`: nothing follows
    // this piece. Call again after InputEmpty with the next piece, after
    // OutputFull with the rest of this one (piece + consumed); with `last`,
    // call until InputEmpty, which then means the output is complete.
    Result Feed(const void *piece, size_t n, void *output, size_t room, bool last);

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
    // or `write` stopped it). Starts afresh, as Reset.
    using Reader = std::function<long(void *buffer, size_t room)>;
    using Writer = std::function<bool(const void *bytes, size_t n)>;
    Status ConvertAll(const Reader &read, const Writer &write, unsigned threads);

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

// Whether `name` is a character-set name the engine knows (IANA, iconv or
// the plug-in's own, case and punctuation blind); `canonical` gets the
// plug-in's name or the engine's wrapped name ("UTF-16LE", "ISO-2022-JP").
bool Resolve(const char *name, std::string *canonical = nullptr);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_HPP
