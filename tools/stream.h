// qlconv: reading an input in blocks and feeding them to the engine.
#ifndef QLCONV_STREAM_H
#define QLCONV_STREAM_H

#include "output.h"
#include "progress.h"

#include <qlcs/engine.hpp>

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
    // Reads up to `most` bytes into buffer (one read); as Read.
    long ReadInto(uint8_t *buffer, size_t most, std::string *error);
    // Appends until `most` bytes are there or the input ends.
    long ReadFully(std::vector<uint8_t> *into, size_t most, std::string *error);
    // Reads into buffer until `most` bytes are there or the input ends.
    long ReadFullyInto(uint8_t *buffer, size_t most, std::string *error);
    // Up to `most` bytes from `offset` (one pread, any thread at once); as
    // Read, with the message in error.
    long ReadAt(uint8_t *buffer, size_t most, uint64_t offset, std::string *error) const;
    // A regular file, which threads may read at their own offsets.
    bool Regular() const;
    // Where the input began: its offset now, less the bytes already read
    // from it; false when it has none.
    bool Origin(size_t alreadyRead, uint64_t *origin) const;
    // Leaves the offset at the end, as reading it through would.
    void SeekToEnd();
    const std::string &name() const { return name_; }
    int fd() const { return fd_; }

private:
    int fd_;
    std::string name_;
};

// Called with each block read (at `offset` in the input); false stops the
// run with the message in error. Used by -f auto to watch later blocks.
// With `wanted` not null the watch may set it above n: it must see that
// many bytes from data on before it judges, and the caller calls it again
// with them (or with all that is left of the input), wanted null.
class BlockWatch {
public:
    virtual ~BlockWatch() = default;
    virtual bool Check(const uint8_t *data, size_t n, uint64_t offset, size_t *wanted, std::string *error) = 0;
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
    Tally *tally;
    unsigned jobs; // threads converting at once (-j); 1 converts as it reads
};

// Converts the input to its end with the engine, writing as it goes: on a
// fault, the text before it is written. `first` holds bytes already read
// (the first block under -f auto) and `ended` whether the input is already
// used up.
bool ConvertStream(Input &input, std::vector<uint8_t> first, bool ended, qlcs_engine::Converter &converter,
                   Output &output, const StreamSettings &settings, std::string *error);

} // namespace qlconv

#endif // QLCONV_STREAM_H
