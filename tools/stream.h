// qlconv: reading an input in blocks and converting it piece by piece, cut
// only where the result cannot change.
#ifndef QLCONV_STREAM_H
#define QLCONV_STREAM_H

#include "charset_names.h"
#include "engine/checked.h"
#include "engine/converter.h"
#include "engine/filters.h"
#include "output.h"
#include "progress.h"

#include <stdint.h>

#include <string>
#include <vector>

namespace qlconv {

// One input: a file or the standard input.
class Input {
public:
    Input(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;
    Input(Input &&other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) { other.fd_ = -1; }
    ~Input();

    // Appends up to `most` bytes (one read); returns the count, 0 at the end,
    // -1 on error with the message in error.
    long Read(std::vector<uint8_t> *into, size_t most, std::string *error);
    // Appends until `most` bytes are there or the input ends.
    long ReadFully(std::vector<uint8_t> *into, size_t most, std::string *error);
    const std::string &name() const { return name_; }

private:
    int fd_;
    std::string name_;
};

// Called with the unconverted bytes after each read; false stops the run
// with the message in error. Used by -f auto to watch later blocks.
class BlockWatch {
public:
    virtual ~BlockWatch() = default;
    virtual bool Check(std::vector<uint8_t> *pending, uint64_t offset, std::string *error) = 0;
};

// What -c replaced, over every input of the run.
struct Tally {
    uint64_t replaced = 0;
    std::string first; // where the first was and what it was
};

struct StreamSettings {
    size_t blockSize;
    Progress *progress;
    BlockWatch *watch; // may be null
    bool replace;      // -c: write replacements, count them in tally
    Tally *tally;
    DecodeFn decode;   // names the code point of a character that did not convert
    InputFilter *inputFilter;   // may be null
    OutputFilter *outputFilter; // may be null
    std::string sourceName;     // as the user named them, for messages
    std::string targetName;
};

// Converts the input to its end. `pending` holds bytes already read (the
// first block under -f auto, as read, before any filter) and `ended`
// whether the input is already used up.
bool ConvertStream(Input &input, std::vector<uint8_t> pending, bool ended, PairMapping &converter,
                   Output &output, const StreamSettings &settings, std::string *error);

} // namespace qlconv

#endif // QLCONV_STREAM_H
