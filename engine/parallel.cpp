// ConvertAll and ConvertAllAt: the pipeline's pieces checked on worker
// threads, each with a pair of handles of its own, and committed in input
// order on the caller's thread.
//
// ConvertAll reads and cuts on the caller's thread. ConvertAllAt lets each
// worker read the range of its own block and find the cuts at both ends of
// it by itself: only bytes that are a cut whatever came before them are
// taken (after a byte below 0x80 in UTF-8, after two in a row in the
// double-byte sets, anywhere in a single-byte set), so that two neighbours
// find the same cut between them without knowing where either of them
// started. The caller's thread then only commits and writes.
#include <qlcs/engine.hpp>

#include "pipeline.h"
#include "read_memory.h"

#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace qlcs_engine {

namespace {

// Work for a worker thread. Done is set (under the workers' lock) when it
// has run; an exception it met is kept for the caller's thread.
struct Task {
    virtual ~Task() = default;
    virtual void Run(CheckedConversion &with) = 0;
    bool done = false;
    std::exception_ptr thrown;
};

// A piece cut by the caller's thread.
struct Job : Task {
    std::vector<uint8_t> input;
    bool final = false;
    Piece piece;
    void Run(CheckedConversion &with) override
    {
        CheckPiece(with, input.data(), input.size(), final, false, &piece);
    }
};

// The worker threads and what they share. The destructor stops and joins
// them, so that however a conversion leaves (an exception from the reader
// or the writer included), no thread outlives what it reads.
class Workers {
public:
    Workers() = default;
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;
    ~Workers() { Stop(); }

    // One worker per checker; each takes the oldest task not yet taken.
    void Start(std::vector<std::unique_ptr<CheckedConversion>> &checkers)
    {
        quit_ = false;
        for (auto &checker : checkers) {
            CheckedConversion *with = checker.get();
            threads_.emplace_back([this, with] { Loop(*with); });
        }
    }

    void Submit(Task *task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            todo_.push_back(task);
        }
        wake_.notify_one();
    }

    void Wait(Task &task)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return task.done; });
    }

    // Tasks not yet taken are dropped; those running end first.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            todo_.clear();
        }
        wake_.notify_all();
        for (std::thread &thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
        threads_.clear();
    }

private:
    void Loop(CheckedConversion &with)
    {
        for (;;) {
            Task *task = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || !todo_.empty(); });
                if (quit_) {
                    return;
                }
                task = todo_.front();
                todo_.pop_front();
            }
            try {
                task->Run(with);
            } catch (...) {
                task->thrown = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                task->done = true;
            }
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Task *> todo_; // not yet taken by a thread
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

// Which bytes are a cut whatever came before them: the shape of the
// source's characters, for the pairs whose every cut is a character
// boundary with nothing held across it.
enum class LocalCuts : uint8_t {
    None,         // no such bytes: read from the start
    Anywhere,     // a single-byte source
    AfterAscii,   // UTF-8: a byte below 0x80 is a character of its own
    AfterTwo,     // the double-byte sets: the second of two bytes below 0x80 is
    AfterTwoText, // EUC-JP into Shift-JIS: two bytes 0x01-0x7F, past any kana's widening
};

LocalCuts LocalCutsOf(const CharSetName &source, const CharSetName &target)
{
    if (target.layout == Layout::Lmbcs) {
        return LocalCuts::None; // written in one piece
    }
    if (PathOf(source, target) == MapPath::EucToSjis) {
        return LocalCuts::AfterTwoText;
    }
    switch (source.layout) {
    case Layout::SingleByte: return LocalCuts::Anywhere;
    case Layout::Utf8: return LocalCuts::AfterAscii;
    case Layout::ShiftJis:
    case Layout::EucJp:
    case Layout::Gbk:
    case Layout::Big5:
    case Layout::Ksc: return LocalCuts::AfterTwo;
    default: return LocalCuts::None;
    }
}

// The last cut in data[0, n) that holds whatever came before data[0]: p in
// 1..n, or 0 when there is none.
size_t LastLocalCut(LocalCuts cuts, const uint8_t *data, size_t n)
{
    const auto text = [](unsigned b) { return b >= 0x01 && b <= 0x7F; };
    switch (cuts) {
    case LocalCuts::None: return 0;
    case LocalCuts::Anywhere: return n;
    case LocalCuts::AfterAscii:
        for (size_t p = n; p >= 1; --p) {
            if (data[p - 1] < 0x80) {
                return p;
            }
        }
        return 0;
    case LocalCuts::AfterTwo:
        for (size_t p = n; p >= 2; --p) {
            if (data[p - 1] < 0x80 && data[p - 2] < 0x80) {
                return p;
            }
        }
        return 0;
    case LocalCuts::AfterTwoText:
        for (size_t p = n; p >= 2; --p) {
            if (text(data[p - 1]) && text(data[p - 2])) {
                return p;
            }
        }
        return 0;
    }
    return 0;
}

constexpr std::array<uint8_t, 3> kUtf8Mark = {0xEF, 0xBB, 0xBF};

// Reads [offset, offset + want) into buffer, as far as the input goes;
// the count, or -1 when the reader stopped.
long ReadRange(const Converter::ReaderAt &readAt, uint8_t *buffer, size_t want, uint64_t offset)
{
    size_t got = 0;
    while (got < want) {
        const long n = readAt(buffer + got, want - got, offset + got);
        if (n < 0) {
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += size_t(std::min<unsigned long>(static_cast<unsigned long>(n), want - got));
    }
    return long(got);
}

// One block of ConvertAllAt: nominally [index * block, (index + 1) *
// block), from the local cut near its start to the one near its end. It
// reads from `window` bytes before its start (where the cut before it is
// looked for) to one byte past its end (which tells whether the input goes
// on). Where a window has no cut, the block before it reads on to the next
// window that has one (at most `longest` bytes in all), and the blocks it
// covers are empty.
struct RangeJob : Task {
    enum class Kind : uint8_t {
        Piece,    // bytes[from, to) is the piece, checked into `piece`
        Absorbed, // no cut at its start: the piece before it goes on over it
        Beyond,   // the input ended before it
        NoCut,    // no cut within `longest` bytes after its start: read from start to end from there
        Stopped,  // the reader stopped it
    };

    // What the block is: set before it is submitted.
    const Converter::ReaderAt *readAt = nullptr;
    LocalCuts cuts = LocalCuts::None;
    bool dropsMark = false; // UTF-8: a byte-order mark at the start is not text
    uint64_t index = 0;
    size_t block = 0, window = 0, longest = 0;

    // What the worker found.
    Kind kind = Kind::Piece;
    std::vector<uint8_t, ReadMemory<uint8_t>> bytes; // read from `first` on
    uint64_t first = 0;
    size_t from = 0, to = 0;
    uint64_t start = 0, end = 0; // of the piece, in the input
    bool final = false;
    uint64_t failedAt = 0; // Stopped: where the reader stopped
    Piece piece;

    void Run(CheckedConversion &with) override
    {
        const uint64_t nominal = index * block;
        first = index == 0 ? 0 : nominal - window;
        const size_t lead = size_t(nominal - first); // bytes before the nominal start
        const size_t want = lead + block + 1;
        bytes.resize(want);
        const long got = ReadRange(*readAt, bytes.data(), want, first);
        if (got < 0) {
            return Stop(first);
        }
        size_t have = size_t(got);
        if (index != 0 && have <= lead) {
            kind = Kind::Beyond;
            return;
        }
        if (index == 0) {
            from = dropsMark && have >= kUtf8Mark.size() &&
                           std::equal(kUtf8Mark.begin(), kUtf8Mark.end(), bytes.begin())
                       ? kUtf8Mark.size()
                       : 0;
        } else {
            const size_t cut = LastLocalCut(cuts, bytes.data(), lead);
            if (cut == 0) {
                kind = Kind::Absorbed;
                return;
            }
            from = cut;
        }
        // The end: the cut in the window before the next nominal start, or
        // the end of the input; without a cut there, on to the next window.
        size_t nextStart = lead + block; // in bytes
        for (;;) {
            if (have < nextStart + 1) {
                final = true;
                to = have;
                break;
            }
            const size_t cut = LastLocalCut(cuts, bytes.data() + nextStart - window, window);
            if (cut != 0) {
                to = nextStart - window + cut;
                break;
            }
            if (nextStart - from >= longest) {
                kind = Kind::NoCut;
                start = first + from;
                return;
            }
            // Read one more block, up to one byte past its end.
            bytes.resize(have + block);
            const long more = ReadRange(*readAt, bytes.data() + have, block, first + have);
            if (more < 0) {
                return Stop(first + have);
            }
            have += size_t(more);
            nextStart += block;
        }
        bytes.resize(have);
        start = first + from;
        end = first + to;
        kind = Kind::Piece;
        if (to == from) { // an empty input: nothing to convert
            piece = Piece();
            piece.final = final;
            return;
        }
        CheckPiece(with, bytes.data() + from, to - from, final, false, &piece);
    }

    void Stop(uint64_t at)
    {
        kind = Kind::Stopped;
        failedAt = at;
    }
};

} // namespace

namespace {

// What both drivers share: a checker per thread, the output queue handed to
// the writer, and the status so far. On the converter's Impl, which only
// the converter's members may name.
template <typename Impl> struct Driver {
    Impl &d;
    const Converter::Writer &write;
    std::vector<std::unique_ptr<PairMapping>> pairs;
    std::vector<std::unique_ptr<CheckedConversion>> checkers;
    Status status = Status::InputEmpty;
    bool writing = true;

    Driver(Impl &impl, const Converter::Writer &writer) : d(impl), write(writer) {}

    // One pair of handles and one checker per thread.
    bool Open(unsigned threads)
    {
        for (unsigned t = 0; t < threads; ++t) {
            pairs.push_back(std::make_unique<PairMapping>());
            if (!pairs.back()->Open(d.plugin->functions(), *d.source.row, *d.target.row, d.baseDir, &d.error)) {
                return false;
            }
            pairs.back()->SetRepertoire(d.pair.repertoire());
            checkers.push_back(d.NewChecker(*pairs.back()));
        }
        return true;
    }

    bool Flush()
    {
        if (writing && d.queue.size() > d.queueAt) {
            writing = write(d.queue.data() + d.queueAt, d.queue.size() - d.queueAt);
            if (!writing) {
                d.error = "the writer stopped the conversion at byte offset " + std::to_string(d.offset) +
                          " of the input";
            }
        }
        d.queue.clear();
        d.queueAt = 0;
        return writing;
    }

    // A checked piece into the output; false when the conversion stops there.
    bool Commit(const uint8_t *data, size_t n, Piece &piece)
    {
        const bool committed = d.Commit(data, n, piece, false);
        if (!Flush()) {
            status = Status::Failed;
            return false;
        }
        if (!committed) {
            status = d.stopStatus;
        }
        return committed;
    }

    // The end: everything committed, the writer's end written.
    void Finish()
    {
        d.Finish();
        if (!Flush()) {
            status = Status::Failed;
        }
    }

    // ConvertAll's loop from where the conversion stands (nothing held).
    void Stream(const Converter::Reader &read);

    Status Result()
    {
        if (status == Status::Fault) {
            // The input after the fault is gone with the reader: nothing to go on with.
            d.skipFrom = d.skipTo = 0;
            d.skipWhy = "a fault of a whole-stream conversion cannot be stepped over; Reset starts again";
        }
        return status;
    }
};

template <typename Impl> void Driver<Impl>::Stream(const Converter::Reader &read)
{
    std::deque<std::unique_ptr<Job>> jobs;   // in input order, converted or not
    std::vector<std::unique_ptr<Job>> spare; // committed, their buffers kept
    Workers workers;                         // after the jobs: stopped before they go
    workers.Start(checkers);

    // The oldest piece into the output, in input order; false when the
    // conversion stops there.
    const auto commit = [&] {
        Job &job = *jobs.front();
        workers.Wait(job);
        if (job.thrown) {
            std::rethrow_exception(job.thrown);
        }
        const bool committed = Commit(job.input.data(), job.input.size(), job.piece);
        // Kept with its buffers for a later block: memory is not given back
        // and taken again (and its pages cleared) for every block.
        job.done = false;
        spare.push_back(std::move(jobs.front()));
        jobs.pop_front();
        return committed;
    };
    const std::function<bool()> settle = [&] {
        while (!jobs.empty()) {
            if (!commit()) {
                return false;
            }
        }
        return true;
    };
    const size_t inFlight = checkers.size() + 2; // pieces held at once: each thread busy, one or two done and waiting
    std::vector<uint8_t> block(d.options.blockSize);
    bool running = true;
    while (running && !d.ended) {
        const long got = read(block.data(), block.size());
        if (got < 0) {
            d.error = "the reader stopped the conversion at byte offset " + std::to_string(d.taken);
            status = Status::Failed;
            break;
        }
        if (d.Take(block.data(), size_t(got), got == 0)) {
            d.ended = got == 0;
        }
        for (;;) {
            size_t cut = 0;
            const typename Impl::Next next = d.Advance(&cut, settle);
            if (next == Impl::Next::Stop) {
                // A fault found now, or in a piece committed before it.
                if (status == Status::InputEmpty) {
                    status = d.stopStatus;
                }
                Flush();
                running = false;
                break;
            }
            if (next == Impl::Next::MoreInput) {
                break;
            }
            // The job takes the held input whole; only what follows the
            // cut is copied back.
            std::unique_ptr<Job> job;
            if (spare.empty()) {
                job = std::make_unique<Job>();
            } else {
                job = std::move(spare.back());
                spare.pop_back();
            }
            job->final = d.ended && cut == d.pending.size();
            job->input.swap(d.pending);
            d.pending.assign(job->input.begin() + long(cut), job->input.end());
            job->input.resize(cut);
            workers.Submit(job.get());
            jobs.push_back(std::move(job));
            while (running && jobs.size() > inFlight) {
                running = commit();
            }
            if (!running || d.pending.empty()) {
                break;
            }
        }
    }
    if (running && status == Status::InputEmpty && settle()) {
        Finish();
    }
}

} // namespace

Status Converter::ConvertAll(const Reader &read, const Writer &write, unsigned threads)
{
    if (!ok()) {
        return Status::Failed;
    }
    Impl &d = *impl_;
    if (d.icu) {
        return d.icu->ConvertAll(read, write); // on one thread: ICU's converters keep state
    }
    Reset();
    Driver<Impl> driver(d, write);
    if (!driver.Open(std::max(threads, 1u))) {
        return Status::Failed;
    }
    try {
        driver.Stream(read);
    } catch (...) {
        Reset();
        throw;
    }
    return driver.Result();
}

Status Converter::ConvertAllAt(const ReaderAt &readAt, const Writer &write, unsigned threads)
{
    if (!ok()) {
        return Status::Failed;
    }
    Impl &d = *impl_;
    // Read from start to end where a block cannot find its own cuts: through
    // ICU, through a reader of the source (whose offsets are not the
    // input's), on one thread.
    uint64_t position = 0; // of the next byte read from start to end
    const Reader onward = [&](void *buffer, size_t room) -> long {
        const long got = readAt(buffer, room, position);
        if (got > 0) {
            position += uint64_t(got);
        }
        return got;
    };
    const LocalCuts cuts = d.icu ? LocalCuts::None : LocalCutsOf(*d.source.row, *d.target.row);
    const size_t block = d.options.blockSize;
    // UTF-8's reader only drops a byte-order mark at the start: the first
    // block leaves it out itself, and the reader is shown those bytes, so
    // that it places what follows as it would have.
    const bool dropsMark = !d.icu && d.source.wrapper == Wrapper::None && d.source.row->layout == Layout::Utf8;
    if (d.icu || threads < 2 || cuts == LocalCuts::None || (d.inputFilter && !dropsMark) || block < 4) {
        return ConvertAll(onward, write, threads);
    }
    Reset();
    Driver<Impl> driver(d, write);
    if (!driver.Open(threads)) {
        return Status::Failed;
    }
    // The window where a block looks for the cut at its start: long enough
    // that text has one, short against the block it adds to the reading.
    const size_t window = std::min<size_t>(size_t(16) << 10, block / 2);
    const size_t longest = d.rule->LongestWait(block);
    const size_t inFlight = size_t(threads) + 2;

    try {
        std::deque<std::unique_ptr<RangeJob>> jobs; // in input order
        std::vector<std::unique_ptr<RangeJob>> spare;
        Workers workers;
        workers.Start(driver.checkers);
        uint64_t next = 0;      // the next block to submit
        uint64_t committed = 0; // input committed: where the next piece starts
        bool going = true, ended = false, onwardFrom = false;
        while (going) {
            while (jobs.size() < inFlight) {
                std::unique_ptr<RangeJob> job;
                if (spare.empty()) {
                    job = std::make_unique<RangeJob>();
                } else {
                    job = std::move(spare.back());
                    spare.pop_back();
                }
                job->readAt = &readAt;
                job->cuts = cuts;
                job->dropsMark = dropsMark;
                job->index = next++;
                job->block = block;
                job->window = window;
                job->longest = longest;
                job->done = false;
                job->thrown = nullptr;
                workers.Submit(job.get());
                jobs.push_back(std::move(job));
            }
            RangeJob &job = *jobs.front();
            workers.Wait(job);
            if (job.thrown) {
                std::rethrow_exception(job.thrown);
            }
            const uint64_t nominal = job.index * block;
            switch (job.kind) {
            case RangeJob::Kind::Piece:
                if (job.index == 0 && d.inputFilter) {
                    // The reader sees the first bytes, and drops the mark
                    // the block left out (or keeps what is not one).
                    std::vector<uint8_t> shown;
                    std::string why;
                    const size_t head = std::min(job.bytes.size(), kUtf8Mark.size());
                    d.inputFilter->Filter(job.bytes.data(), head, job.final && head == job.bytes.size(), &shown, &why);
                    committed = job.start;
                }
                if (job.start != committed) {
                    going = false; // a neighbour saw other bytes at the cut between them
                    break;
                }
                d.taken = job.end;
                going = driver.Commit(job.bytes.data() + job.from, job.to - job.from, job.piece);
                committed = job.end;
                ended = going && job.final;
                going = going && !ended;
                break;
            case RangeJob::Kind::Absorbed:
                going = committed > nominal; // the piece before went on over it
                break;
            case RangeJob::Kind::Beyond:
                going = false;
                break;
            case RangeJob::Kind::NoCut:
                going = false;
                onwardFrom = job.start == committed;
                break;
            case RangeJob::Kind::Stopped:
                d.error = "the reader stopped the conversion at byte offset " + std::to_string(job.failedAt);
                driver.status = Status::Failed;
                going = false;
                break;
            }
            if (going) {
                spare.push_back(std::move(jobs.front()));
                jobs.pop_front();
            } else if (driver.status == Status::InputEmpty && !ended && !onwardFrom) {
                d.error = "the input changed length or bytes while it was read, at byte offset " +
                          std::to_string(committed);
                driver.status = Status::Failed;
            }
        }
        workers.Stop();
        jobs.clear();
        if (ended) {
            d.ended = true;
            driver.Finish();
        } else if (onwardFrom) {
            // Read on from the last cut, from start to end.
            position = committed;
            d.taken = committed;
            driver.Stream(onward);
        }
    } catch (...) {
        Reset();
        throw;
    }
    return driver.Result();
}

} // namespace qlcs_engine
