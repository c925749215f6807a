// The block loop: read a block, feed it to the engine, write what comes out.
#include "stream.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

namespace qlconv {

Input::~Input()
{
    if (fd_ > STDERR_FILENO) {
        close(fd_);
    }
}

long Input::Read(std::vector<uint8_t> *into, size_t most, std::string *error)
{
    const size_t had = into->size();
    into->resize(had + most);
    const long got = ReadInto(into->data() + had, most, error);
    into->resize(had + size_t(got < 0 ? 0 : got));
    return got;
}

long Input::ReadInto(uint8_t *buffer, size_t most, std::string *error)
{
    for (;;) {
        const ssize_t got = read(fd_, buffer, most);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *error = "cannot read " + name_ + ": " + strerror(errno);
            return -1;
        }
        return long(got);
    }
}

long Input::ReadFully(std::vector<uint8_t> *into, size_t most, std::string *error)
{
    size_t total = 0;
    while (total < most) {
        const long got = Read(into, most - total, error);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += size_t(got);
    }
    return long(total);
}

namespace {

// Room for the output of one Feed; the engine resumes when it is full.
constexpr size_t kRoom = size_t(4) << 20;

// Feeds data[0, n) and writes what comes out; false with the message in
// error on a fault (the text before it written) or a failure.
bool FeedAll(const Input &input, const uint8_t *data, size_t n, bool last, qlcs_engine::Converter &converter,
             std::vector<uint8_t> &room, Output &output, std::string *error)
{
    size_t taken = 0;
    for (;;) {
        const qlcs_engine::Result result = converter.Feed(data + taken, n - taken, room.data(), room.size(), last);
        taken += result.consumed;
        if (!output.Write(room.data(), result.written, error)) {
            return false;
        }
        switch (result.status) {
        case qlcs_engine::Status::OutputFull:
            continue;
        case qlcs_engine::Status::InputEmpty:
            return true;
        case qlcs_engine::Status::Fault:
            *error = input.name() + ": " + converter.fault()->message;
            return false;
        case qlcs_engine::Status::Failed:
            break;
        }
        *error = input.name() + ": " + converter.error();
        return false;
    }
}

// Shows the block to the watch; when it must see more before it judges,
// the block grows by what follows in the input (the block is then fed
// whole, longer than the others).
bool Watch(Input &input, std::vector<uint8_t> *block, size_t *length, bool *ended, uint64_t offset,
           const StreamSettings &settings, std::string *error)
{
    size_t wanted = 0;
    if (!settings.watch->Check(block->data(), *length, offset, *ended ? nullptr : &wanted, error)) {
        return false;
    }
    if (wanted <= *length) {
        return true;
    }
    block->resize(*length);
    const long got = input.ReadFully(block, wanted - *length, error);
    if (got < 0) {
        return false;
    }
    settings.progress->Advance(uint64_t(got));
    *length += size_t(got);
    *ended = *length < wanted;
    block->resize(std::max(*length, settings.blockSize));
    return settings.watch->Check(block->data(), *length, offset, nullptr, error);
}

} // namespace

namespace {

// -j N: the engine reads, converts on N threads and writes in order.
bool ConvertInParallel(Input &input, std::vector<uint8_t> first, bool ended, qlcs_engine::Converter &converter,
                       Output &output, const StreamSettings &settings, std::string *error)
{
    uint64_t offset = 0;
    bool failed = false; // the reader or the writer stopped it, with the message in error
    const auto read = [&](void *buffer, size_t room) -> long {
        std::vector<uint8_t> block;
        if (!first.empty()) {
            const size_t n = std::min(room, first.size());
            block.assign(first.begin(), first.begin() + long(n));
            first.erase(first.begin(), first.begin() + long(n));
        } else if (!ended) {
            const long got = input.ReadInto(static_cast<uint8_t *>(buffer), room, error);
            if (got < 0) {
                failed = true;
                return -1;
            }
            ended = got == 0;
            settings.progress->Advance(uint64_t(got));
            if (settings.watch != nullptr && got != 0 &&
                !settings.watch->Check(static_cast<const uint8_t *>(buffer), size_t(got), offset, nullptr, error)) {
                failed = true;
                return -1;
            }
            offset += size_t(got);
            return got;
        }
        if (settings.watch != nullptr && !block.empty() &&
            !settings.watch->Check(block.data(), block.size(), offset, nullptr, error)) {
            failed = true;
            return -1;
        }
        offset += block.size();
        if (!block.empty()) { // at the end there is nothing to copy, from no buffer
            memcpy(buffer, block.data(), block.size());
        }
        return long(block.size());
    };
    const auto write = [&](const void *bytes, size_t n) {
        if (!output.Write(static_cast<const uint8_t *>(bytes), n, error)) {
            failed = true;
            return false;
        }
        return true;
    };
    const qlcs_engine::Status status = converter.ConvertAll(read, write, settings.jobs);
    if (failed) {
        return false;
    }
    if (status == qlcs_engine::Status::Fault) {
        *error = input.name() + ": " + converter.fault()->message;
        return false;
    }
    if (status == qlcs_engine::Status::Failed) {
        *error = input.name() + ": " + converter.error();
        return false;
    }
    return true;
}

} // namespace

bool ConvertStream(Input &input, std::vector<uint8_t> first, bool ended, qlcs_engine::Converter &converter,
                   Output &output, const StreamSettings &settings, std::string *error)
{
    if (settings.jobs > 1) {
        if (!ConvertInParallel(input, std::move(first), ended, converter, output, settings, error)) {
            return false;
        }
        settings.tally->replaced += converter.replaced();
        if (settings.tally->first.empty() && converter.firstReplaced() != nullptr) {
            settings.tally->first = input.name() + ": " + converter.firstReplaced()->message;
        }
        return true;
    }
    std::vector<uint8_t> block = std::move(first);
    size_t length = block.size(); // of the block read
    block.resize(std::max(block.size(), settings.blockSize));
    std::vector<uint8_t> room(kRoom);
    bool have = length != 0 || ended; // the first block is already read
    uint64_t offset = 0;
    for (;;) {
        if (!have) {
            const long got = input.ReadInto(block.data(), settings.blockSize, error);
            if (got < 0) {
                return false;
            }
            length = size_t(got);
            ended = got == 0;
            settings.progress->Advance(uint64_t(got));
        }
        have = false;
        if (settings.watch != nullptr && length != 0 && !Watch(input, &block, &length, &ended, offset, settings, error)) {
            return false;
        }
        if (!FeedAll(input, block.data(), length, ended, converter, room, output, error)) {
            return false;
        }
        offset += length;
        if (ended) {
            break;
        }
    }
    settings.tally->replaced += converter.replaced();
    if (settings.tally->first.empty() && converter.firstReplaced() != nullptr) {
        settings.tally->first = input.name() + ": " + converter.firstReplaced()->message;
    }
    return true;
}

} // namespace qlconv
