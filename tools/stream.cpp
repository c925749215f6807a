// The block loop: read a block, feed it to the engine, write what comes out.
#include "stream.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace qlconv {

Input::~Input()
{
    // Descriptors 0 to 2 stay open for the rest of the process. The -1 that a moved-from Input
    // holds also fails this test, so each file is closed once, by its last owner.
    if (fd_ > STDERR_FILENO) {
        close(fd_);
    }
}

long Input::Read(std::vector<uint8_t> *into, size_t most, std::string *error)
{
    const size_t had = into->size();
    // Grows the vector to make room for the read, then trims it to what arrived. On an error it
    // goes back to its old size, so the caller's bytes are unchanged.
    into->resize(had + most);
    const long got = ReadInto(into->data() + had, most, error);
    into->resize(had + size_t(got < 0 ? 0 : got));
    return got;
}

long Input::ReadInto(uint8_t *buffer, size_t most, std::string *error)
{
    for (;;) {
        const ssize_t got = read(fd_, buffer, most);
        // A signal came in before any byte was read, so the call is simply repeated.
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

long Input::ReadAt(uint8_t *buffer, size_t most, uint64_t offset, std::string *error) const
{
    for (;;) {
        const ssize_t got = pread(fd_, buffer, most, off_t(offset));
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

bool Input::Origin(size_t alreadyRead, uint64_t *origin) const
{
    const off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || uint64_t(at) < alreadyRead) {
        return false;
    }
    *origin = uint64_t(at) - alreadyRead;
    return true;
}

void Input::SeekToEnd() { lseek(fd_, 0, SEEK_END); }

bool Input::Regular() const
{
    struct stat status;
    return fstat(fd_, &status) == 0 && S_ISREG(status.st_mode);
}

long Input::ReadFully(std::vector<uint8_t> *into, size_t most, std::string *error)
{
    // The vector grows with what comes, doubling its step from 64 KiB, so
    // that a short input costs no zero-filled block of `most` bytes.
    constexpr size_t kFirstStep = size_t(64) << 10;
    size_t total = 0;
    size_t step = kFirstStep;
    while (total < most) {
        const long got = Read(into, std::min(step, most - total), error);
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        total += size_t(got);
        step = std::min(step * 2, most);
    }
    return long(total);
}

long Input::ReadFullyInto(uint8_t *buffer, size_t most, std::string *error)
{
    size_t total = 0;
    while (total < most) {
        const long got = ReadInto(buffer + total, most - total, error);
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

// Bytes left as they are when allocated (no zero-fill): the pages of a
// large block come from the system only when reading or converting first
// writes them, so a short input never pays for the whole block. They start
// on a page: the kernel copies a read into memory at malloc's usual offset
// (16 bytes into a page) about three times slower than into memory at the
// page cache's own alignment.
class Bytes {
public:
    explicit Bytes(size_t size) : bytes_(Allocate(size)), size_(size) {}
    uint8_t *data() { return bytes_.get(); }
    size_t size() const { return size_; }
    // At least `size` bytes from now on, the first `keep` kept.
    void Grow(size_t size, size_t keep)
    {
        if (size <= size_) {
            return;
        }
        Owned grown(Allocate(size));
        memcpy(grown.get(), bytes_.get(), std::min(keep, size_));
        bytes_ = std::move(grown);
        size_ = size;
    }

private:
    static constexpr size_t kPage = 4096;
    struct Free {
        void operator()(uint8_t *bytes) const { free(bytes); }
    };
    using Owned = std::unique_ptr<uint8_t, Free>;
    static uint8_t *Allocate(size_t size)
    {
        const size_t rounded = (std::max<size_t>(size, 1) + kPage - 1) / kPage * kPage;
        void *bytes = rounded < size ? nullptr : aligned_alloc(kPage, rounded);
        if (bytes == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<uint8_t *>(bytes);
    }
    Owned bytes_;
    size_t size_;
};

// Feeds data[0, n) and writes what comes out; false with the message in
// error on a fault (the text before it written) or a failure.
bool FeedAll(const Input &input, const uint8_t *data, size_t n, bool last, qlcs_engine::Converter &converter,
             Bytes &room, Output &output, std::string *error)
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
bool Watch(Input &input, Bytes *block, size_t *length, bool *ended, uint64_t offset, const StreamSettings &settings,
           std::string *error)
{
    size_t wanted = 0;
    if (!settings.watch->Check(block->data(), *length, offset, *ended ? nullptr : &wanted, error)) {
        return false;
    }
    if (wanted <= *length) {
        return true;
    }
    block->Grow(wanted, *length);
    const long got = input.ReadFullyInto(block->data() + *length, wanted - *length, error);
    if (got < 0) {
        return false;
    }
    settings.progress->Advance(uint64_t(got));
    *length += size_t(got);
    *ended = *length < wanted;
    return settings.watch->Check(block->data(), *length, offset, nullptr, error);
}

} // namespace

namespace {

// -j N from a regular file: each of the engine's threads reads its own
// ranges with pread, from where the input stood when it was given (a
// standard input shared with other commands may have been read into; the
// bytes already read under -f auto are read again), and the engine writes
// in order on this thread. Afterwards the input stands at its end, as if
// it had been read through.
qlcs_engine::Status ConvertRanges(Input &input, uint64_t origin, size_t alreadyRead,
                                  qlcs_engine::Converter &converter, const StreamSettings &settings,
                                  const qlcs_engine::Converter::Writer &write, bool *failed, std::string *error)
{
    std::mutex mutex;
    bool readFailed = false; // under mutex, with its message in readError
    std::string readError;
    std::atomic<uint64_t> readTo{alreadyRead}; // the furthest byte read, for the progress line
    uint64_t shown = alreadyRead;
    const auto readAt = [&](void *buffer, size_t room, uint64_t offset) -> long {
        std::string why;
        const long got = input.ReadAt(static_cast<uint8_t *>(buffer), room, origin + offset, &why);
        if (got < 0) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!readFailed) {
                readFailed = true;
                readError = why;
            }
            return -1;
        }
        const uint64_t end = offset + uint64_t(got);
        uint64_t seen = readTo.load(std::memory_order_relaxed);
        while (end > seen && !readTo.compare_exchange_weak(seen, end, std::memory_order_relaxed)) {
        }
        return got;
    };
    const auto writeShowing = [&](const void *bytes, size_t n) {
        const uint64_t to = readTo.load(std::memory_order_relaxed);
        if (to > shown) {
            settings.progress->Advance(to - shown);
            shown = to;
        }
        return write(bytes, n);
    };
    const qlcs_engine::Status status = converter.ConvertAllAt(readAt, writeShowing, settings.jobs);
    if (status == qlcs_engine::Status::InputEmpty) {
        input.SeekToEnd();
    }
    // The threads have stopped: what they said is read on this one.
    if (readFailed && !*failed) {
        *failed = true;
        *error = readError;
    }
    return status;
}

// An input that is not a regular file (a pipe, a terminal), read ahead of
// the engine on a thread of its own, whole blocks into a bounded queue: the
// thread that commits and writes what the others convert never waits on
// the pipe, and each block is one piece, not the 64 KiB one read of a pipe
// gives. A wake-up pipe ends a read that waits for input that may never
// come, once the conversion has stopped.
class ReadAhead {
public:
    ReadAhead(Input &input, size_t blockSize, size_t depth) : input_(input), blockSize_(blockSize), depth_(depth) {}
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;
    ~ReadAhead() { Stop(); }

    bool Start(std::string *error)
    {
        if (pipe2(wake_, O_CLOEXEC) != 0) {
            *error = std::string("cannot start a reading thread: ") + strerror(errno);
            return false;
        }
        thread_ = std::thread([this] { Loop(); });
        return true;
    }

    // Up to `room` bytes of what was read, in order; 0 at the end, -1 with
    // the message in error when the input could not be read.
    long Next(uint8_t *buffer, size_t room, std::string *error)
    {
        if (!current_ || at_ == current_->length) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (current_) {
                free_.push_back(std::move(*current_));
                current_.reset();
                changed_.notify_all();
            }
            at_ = 0;
            changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
            if (ready_.empty()) {
                if (failed_) {
                    *error = error_;
                    return -1;
                }
                return 0;
            }
            current_.emplace(std::move(ready_.front()));
            ready_.pop_front();
            changed_.notify_all();
        }
        const size_t n = std::min(room, current_->length - at_);
        memcpy(buffer, current_->bytes.data() + at_, n);
        at_ += n;
        return long(n);
    }

    void Stop()
    {
        if (!thread_.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        const char byte = 0;
        while (write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
        close(wake_[0]);
        close(wake_[1]);
    }

private:
    void Loop()
    {
        for (;;) {
            std::optional<Block> reused;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return quit_ || ready_.size() < depth_; });
                if (quit_) {
                    return;
                }
                if (!free_.empty()) {
                    reused.emplace(std::move(free_.back()));
                    free_.pop_back();
                }
            }
            Block block = reused ? std::move(*reused) : Block(blockSize_);
            std::string why;
            size_t got = 0;
            bool end = false, failed = false;
            while (got < blockSize_) {
                struct pollfd wait[2] = {{input_.fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
                // Part of a block that waits longer than this for more is
                // handed over as it is: a slow writer at the other end
                // (tail -f) sees its text converted, not held for a block.
                const int ready = poll(wait, 2, got == 0 ? -1 : kLongestWaitMs);
                if (ready < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    why = "cannot read " + input_.name() + ": " + strerror(errno);
                    failed = true;
                    break;
                }
                if (wait[1].revents != 0) {
                    return; // the conversion has stopped
                }
                if (ready == 0) {
                    break;
                }
                const long n = input_.ReadInto(block.bytes.data() + got, blockSize_ - got, &why);
                if (n <= 0) {
                    failed = n < 0;
                    end = true;
                    break;
                }
                got += size_t(n);
            }
            block.length = got;
            std::lock_guard<std::mutex> lock(mutex_);
            if (got != 0) {
                ready_.push_back(std::move(block));
            }
            if (end || failed) {
                ended_ = true;
                failed_ = failed;
                error_ = why;
                changed_.notify_all();
                return;
            }
            changed_.notify_all();
        }
    }

    static constexpr int kLongestWaitMs = 50;
    Input &input_;
    const size_t blockSize_;
    const size_t depth_; // blocks read and not yet handed over, at most
    std::thread thread_;
    int wake_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable changed_;
    // A block read: its first `length` bytes hold what was read.
    struct Block {
        explicit Block(size_t size) : bytes(size) {}
        Bytes bytes;
        size_t length = 0;
    };
    std::deque<Block> ready_; // read, in order
    std::vector<Block> free_; // handed over, kept for the next reads
    bool quit_ = false, ended_ = false, failed_ = false;
    std::string error_;
    // The block being handed over, on the converting thread alone.
    std::optional<Block> current_;
    size_t at_ = 0;
};

// -j N from anything else: the engine reads whole blocks on this thread,
// converts on N threads and writes in order.
bool ConvertInParallel(Input &input, std::vector<uint8_t> first, bool ended, qlcs_engine::Converter &converter,
                       Output &output, const StreamSettings &settings, std::string *error)
{
    uint64_t offset = 0;
    bool failed = false; // the reader or the writer stopped it, with the message in error
    const auto write = [&](const void *bytes, size_t n) {
        if (!output.Write(static_cast<const uint8_t *>(bytes), n, error)) {
            failed = true;
            return false;
        }
        return true;
    };
    const size_t alreadyRead = first.size();
    uint64_t origin = 0;
    const bool regular = settings.watch == nullptr && input.Regular() && input.Origin(alreadyRead, &origin);
    // Two blocks read ahead: the pipe is read while the last one is cut.
    ReadAhead ahead(input, settings.blockSize, 2);
    if (!regular && !ended && !ahead.Start(error)) {
        return false;
    }
    const auto read = [&](void *buffer, size_t room) -> long {
        std::vector<uint8_t> block;
        if (!first.empty()) {
            const size_t n = std::min(room, first.size());
            block.assign(first.begin(), first.begin() + long(n));
            first.erase(first.begin(), first.begin() + long(n));
        } else if (!ended) {
            const long got = ahead.Next(static_cast<uint8_t *>(buffer), room, error);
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
    const qlcs_engine::Status status = regular ? ConvertRanges(input, origin, alreadyRead, converter, settings, write, &failed, error)
                                           : converter.ConvertAll(read, write, settings.jobs);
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
    Bytes block(std::max(first.size(), settings.blockSize));
    size_t length = first.size(); // of the block read
    if (length != 0) {
        memcpy(block.data(), first.data(), length);
    }
    first = std::vector<uint8_t>();
    Bytes room(kRoom);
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
