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
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qlcs_engine {

namespace {

// What a worker converts with: a checker on the plug-in's path, or a
// route through ICU of its own (ICU's converters keep state, so no two
// threads share one).
struct Hands {
    CheckedConversion *checker = nullptr;
    IcuRoute *route = nullptr;
    std::string *error = nullptr; // the route's, when it fails
};

// A block converted through ICU by a worker's route, from the initial
// state as a whole input: what it wrote and found, placed in the block.
struct IcuBlock {
    ReadBuffer output;
    Status status = Status::InputEmpty;
    Fault fault;
    uint64_t replaced = 0;
    bool hasFirst = false;
    Fault first;
    uint64_t lineFeeds = 0;
    std::string error;

    void Convert(Hands &with, const uint8_t *data, size_t n, bool atStart)
    {
        output.clear();
        status = with.route->ConvertBlock(data, n, atStart, &output);
        if (const Fault *found = with.route->fault()) {
            fault = *found;
        }
        replaced = with.route->replaced();
        const Fault *replacedFirst = with.route->firstReplaced();
        hasFirst = replacedFirst != nullptr;
        if (hasFirst) {
            first = *replacedFirst;
        }
        lineFeeds = with.route->lineFeeds();
        if (status == Status::Failed) {
            error = *with.error;
        }
    }
};

// Work for a worker thread. Done is set (under the workers' lock) when it
// has run; an exception it met is kept for the caller's thread.
struct Task {
    virtual ~Task() = default;
    virtual void Run(Hands &with) = 0;
    bool done = false;
    std::exception_ptr thrown;
};

// A piece cut by the caller's thread.
struct Job : Task {
    std::vector<uint8_t> input;
    bool final = false;
    Piece piece;
    void Run(Hands &with) override
    {
        CheckPiece(*with.checker, input.data(), input.size(), final, false, &piece);
    }
};

// A block cut by the caller's thread, converted through ICU.
struct IcuJob : Task {
    ReadBuffer input;
    bool atStart = false;
    IcuBlock block;
    void Run(Hands &with) override { block.Convert(with, input.data(), input.size(), atStart); }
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
    void Start(std::vector<Hands> &hands)
    {
        quit_ = false;
        for (Hands &with : hands) {
            threads_.emplace_back([this, &with] { Loop(with); });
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
    void Loop(Hands &with)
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
    AtUtf8Character, // UTF-8 through ICU: after a byte below 0x80, or after a whole character
};

// The cuts of a pair converted through ICU.
LocalCuts LocalCutsOf(const IcuRoute &route)
{
    switch (route.BlockCuts()) {
    case IcuRoute::Cuts::None: return LocalCuts::None;
    case IcuRoute::Cuts::Anywhere: return LocalCuts::Anywhere;
    case IcuRoute::Cuts::AfterAscii: return LocalCuts::AfterAscii;
    case IcuRoute::Cuts::AtUtf8Character: return LocalCuts::AtUtf8Character;
    case IcuRoute::Cuts::AfterTwo: return LocalCuts::AfterTwo;
    }
    return LocalCuts::None;
}

// Whether data[0, p) ends with a whole, well-formed UTF-8 character that
// starts within it, and data[p] starts another: one reading from the start
// has read that character there too, whatever came before it.
bool WholeUtf8Before(const uint8_t *data, size_t p)
{
    if (p == 0 || (data[p] >= 0x80 && data[p] <= 0xBF)) {
        return false;
    }
    size_t q = p - 1;
    while (q > 0 && p - q < 4 && data[q] >= 0x80 && data[q] <= 0xBF) {
        --q;
    }
    const unsigned lead = data[q];
    const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (length != p - q) {
        return false;
    }
    for (size_t i = q + 1; i < p; ++i) {
        if (data[i] < 0x80 || data[i] > 0xBF) {
            return false;
        }
    }
    // The second byte's narrower ranges: no overlong form, no surrogate,
    // nothing past U+10FFFF.
    const unsigned second = data[q + 1];
    return !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second > 0x9F) &&
           !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second > 0x8F);
}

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
    case LocalCuts::AtUtf8Character:
        for (size_t p = n; p >= 1; --p) {
            if (data[p - 1] < 0x80 || (p < n && WholeUtf8Before(data, p))) {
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

// Through ICU, the longest run of input without a cut held for a block:
// past it the rest is converted on one thread, so that memory stays a few
// blocks whatever the input.
size_t IcuLongestWait(size_t block) { return std::max<size_t>(block, 4) * 4; }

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
    ReadBuffer bytes; // read from `first` on
    uint64_t first = 0;
    size_t from = 0, to = 0;
    uint64_t start = 0, end = 0; // of the piece, in the input
    bool final = false;
    uint64_t failedAt = 0; // Stopped: where the reader stopped
    Piece piece;
    IcuBlock icu; // through ICU, instead of `piece`

    void Run(Hands &with) override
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
        if (with.route != nullptr) {
            icu.Convert(with, bytes.data() + from, to - from, index == 0);
            return;
        }
        if (to == from) { // an empty input: nothing to convert
            piece = Piece();
            piece.final = final;
            return;
        }
        CheckPiece(*with.checker, bytes.data() + from, to - from, final, false, &piece);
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
    std::vector<std::unique_ptr<IcuRoute>> routes; // through ICU: one per thread
    std::vector<std::string> routeErrors;
    std::vector<Hands> hands;
    Status status = Status::InputEmpty;
    bool writing = true;

    // Through ICU: what the blocks committed so far add up to.
    uint64_t icuOffset = 0, icuLineFeeds = 0, icuReplaced = 0;
    bool icuHasFirst = false;
    Fault icuFirst, icuFault;

    Driver(Impl &impl, const Converter::Writer &writer) : d(impl), write(writer) {}

    // One pair of handles and one checker per thread, or one route
    // through ICU, opened as the converter's.
    bool Open(unsigned threads)
    {
        if (d.icu) {
            routeErrors.resize(threads);
            for (unsigned t = 0; t < threads; ++t) {
                routes.push_back(std::make_unique<IcuRoute>());
                if (!routes.back()->Open(*d.plugin, d.source, d.target, d.sourceName, d.targetName, d.options,
                                         &routeErrors[t])) {
                    d.error = routeErrors[t];
                    return false;
                }
            }
            for (unsigned t = 0; t < threads; ++t) {
                hands.push_back(Hands{nullptr, routes[t].get(), &routeErrors[t]});
            }
            return true;
        }
        for (unsigned t = 0; t < threads; ++t) {
            pairs.push_back(std::make_unique<PairMapping>());
            if (!pairs.back()->Open(d.plugin->functions(), *d.source.row, *d.target.row, d.baseDir, &d.error)) {
                return false;
            }
            pairs.back()->SetRepertoire(d.pair.repertoire());
            checkers.push_back(d.NewChecker(*pairs.back()));
        }
        for (auto &checker : checkers) {
            hands.push_back(Hands{checker.get(), nullptr, nullptr});
        }
        return true;
    }

    // A block converted through ICU, n bytes of the input, into the
    // output: its faults placed where it stands; false when the conversion
    // stops there.
    bool CommitIcu(IcuBlock &block, size_t n)
    {
        if (block.status == Status::Failed) {
            d.error = block.error;
            status = Status::Failed;
            return false;
        }
        if (!block.output.empty() && !write(block.output.data(), block.output.size())) {
            d.error = "the writer stopped the conversion at byte offset " + std::to_string(icuOffset) +
                      " of the input";
            status = Status::Failed;
            return false;
        }
        icuReplaced += block.replaced;
        if (block.hasFirst && !icuHasFirst) {
            icuHasFirst = true;
            icuFirst = block.first;
            IcuRoute::Place(&icuFirst, icuOffset, icuLineFeeds);
        }
        if (block.status == Status::Fault) {
            icuFault = block.fault;
            IcuRoute::Place(&icuFault, icuOffset, icuLineFeeds);
            status = Status::Fault;
            return false;
        }
        icuOffset += n;
        icuLineFeeds += block.lineFeeds;
        return true;
    }

    // Through ICU: the rest of the input on the caller's thread, from
    // `held` and then the reader, when no cut came within `longest` bytes.
    void OneThreadIcu(const uint8_t *held, size_t heldSize, const Converter::Reader &read, bool atStart);
    // ConvertAll's loop through ICU: blocks cut here, converted on the
    // workers, committed in input order.
    void StreamIcu(const Converter::Reader &read, LocalCuts cuts, size_t longest);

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
        if (d.icu) {
            // The converter answers for the whole run through its own route.
            d.icu->Adopt(status, status == Status::Fault ? &icuFault : nullptr, icuReplaced,
                         icuHasFirst ? &icuFirst : nullptr);
            return status;
        }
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
    workers.Start(hands);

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


template <typename Impl>
void Driver<Impl>::OneThreadIcu(const uint8_t *held, size_t heldSize, const Converter::Reader &read, bool atStart)
{
    IcuRoute &route = *d.icu;
    if (atStart) {
        route.Reset();
    } else {
        route.Resume();
    }
    IcuBlock block;
    ReadBuffer output(size_t(1) << 20);
    ReadBuffer input(std::max<size_t>(d.options.blockSize, 4096));
    const auto feed = [&](const uint8_t *data, size_t n, bool last) {
        size_t taken = 0;
        qlcs_engine::Result result;
        do {
            result = route.Feed(data + taken, n - taken, output.data(), output.size(), last);
            taken += result.consumed;
            if (result.written != 0 && !write(output.data(), result.written)) {
                d.error = "the writer stopped the conversion at byte offset " + std::to_string(icuOffset) +
                          " of the input";
                status = Status::Failed;
                return false;
            }
        } while (result.status == Status::OutputFull);
        block.status = result.status;
        return result.status == Status::InputEmpty;
    };
    bool going = feed(held, heldSize, false);
    uint64_t at = icuOffset + heldSize; // of the next byte read
    while (going) {
        const long got = read(input.data(), input.size());
        if (got > 0) {
            at += uint64_t(got);
        }
        if (got < 0) {
            d.error = "the reader stopped the conversion at byte offset " + std::to_string(at);
            status = Status::Failed;
            return;
        }
        going = feed(input.data(), size_t(got), got == 0) && got != 0;
    }
    if (status == Status::Failed) {
        return;
    }
    // Its outcome, as that of one more block (its output written already).
    if (const Fault *found = route.fault()) {
        block.fault = *found;
    }
    block.replaced = route.replaced();
    if (const Fault *first = route.firstReplaced()) {
        block.hasFirst = true;
        block.first = *first;
    }
    block.error = d.error;
    CommitIcu(block, 0);
}

template <typename Impl> void Driver<Impl>::StreamIcu(const Converter::Reader &read, LocalCuts cuts, size_t longest)
{
    std::deque<std::unique_ptr<IcuJob>> jobs;   // in input order, converted or not
    std::vector<std::unique_ptr<IcuJob>> spare; // committed, their buffers kept
    Workers workers;                            // after the jobs: stopped before they go
    workers.Start(hands);
    const auto commit = [&] {
        IcuJob &job = *jobs.front();
        workers.Wait(job);
        if (job.thrown) {
            std::rethrow_exception(job.thrown);
        }
        const bool committed = CommitIcu(job.block, job.input.size());
        job.done = false;
        spare.push_back(std::move(jobs.front()));
        jobs.pop_front();
        return committed;
    };
    const size_t inFlight = hands.size() + 2;
    const size_t block = std::max<size_t>(d.options.blockSize, 4);
    ReadBuffer pending;
    bool ended = false, atStart = icuOffset == 0, running = true;
    size_t want = block; // bytes to hold before a cut is looked for
    uint64_t readSoFar = icuOffset;
    while (running) {
        while (!ended && pending.size() < want) {
            const size_t have = pending.size();
            pending.resize(want);
            const long got = read(pending.data() + have, want - have);
            if (got < 0) {
                d.error = "the reader stopped the conversion at byte offset " + std::to_string(readSoFar + have);
                status = Status::Failed;
                pending.resize(have);
                running = false;
                break;
            }
            pending.resize(have + size_t(got));
            ended = got == 0;
        }
        if (!running) {
            break;
        }
        const size_t cut = ended ? pending.size() : LastLocalCut(cuts, pending.data(), pending.size());
        if (cut == 0 && !ended) {
            if (pending.size() < longest) {
                want = pending.size() + block;
                continue;
            }
            // No cut for long: what is in flight first, then the rest here.
            while (running && !jobs.empty()) {
                running = commit();
            }
            if (running) {
                workers.Stop();
                OneThreadIcu(pending.data(), pending.size(), read, atStart);
            }
            return;
        }
        want = block;
        if (cut == 0) {
            break; // the end, nothing left
        }
        std::unique_ptr<IcuJob> job;
        if (spare.empty()) {
            job = std::make_unique<IcuJob>();
        } else {
            job = std::move(spare.back());
            spare.pop_back();
        }
        // The job takes the held input whole; only what follows the cut is
        // copied back.
        job->input.swap(pending);
        pending.assign(job->input.begin() + long(cut), job->input.end());
        job->input.resize(cut);
        readSoFar += cut;
        job->atStart = atStart;
        atStart = false;
        workers.Submit(job.get());
        jobs.push_back(std::move(job));
        while (running && jobs.size() > inFlight) {
            running = commit();
        }
        if (ended && pending.empty()) {
            break;
        }
    }
    while (running && !jobs.empty()) {
        running = commit();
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
        // Through ICU, on several threads where the source has cuts that
        // hold whatever came before and neither side keeps state.
        const LocalCuts cuts = threads < 2 ? LocalCuts::None : LocalCutsOf(*d.icu);
        if (cuts == LocalCuts::None) {
            return d.icu->ConvertAll(read, write);
        }
        Driver<Impl> driver(d, write);
        if (!driver.Open(threads)) {
            return Status::Failed;
        }
        try {
            driver.StreamIcu(read, cuts, IcuLongestWait(d.options.blockSize));
        } catch (...) {
            Reset();
            throw;
        }
        return driver.Result();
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
    const LocalCuts cuts = d.icu ? (threads < 2 ? LocalCuts::None : LocalCutsOf(*d.icu))
                                 : LocalCutsOf(*d.source.row, *d.target.row);
    const size_t block = d.options.blockSize;
    // UTF-8's reader only drops a byte-order mark at the start: the first
    // block leaves it out itself, and the reader is shown those bytes, so
    // that it places what follows as it would have.
    const bool dropsMark = !d.icu && d.source.wrapper == Wrapper::None && d.source.row->layout == Layout::Utf8;
    if (threads < 2 || cuts == LocalCuts::None || (!d.icu && d.inputFilter && !dropsMark) || block < 4) {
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
    const size_t longest = d.icu ? IcuLongestWait(block) : d.rule->LongestWait(block);
    const size_t inFlight = size_t(threads) + 2;

    try {
        std::deque<std::unique_ptr<RangeJob>> jobs; // in input order
        std::vector<std::unique_ptr<RangeJob>> spare;
        Workers workers;
        workers.Start(driver.hands);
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
                if (job.index == 0 && !d.icu && d.inputFilter) {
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
                going = d.icu ? driver.CommitIcu(job.icu, job.to - job.from)
                              : driver.Commit(job.bytes.data() + job.from, job.to - job.from, job.piece);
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
            if (!d.icu) {
                driver.Finish();
            }
        } else if (onwardFrom) {
            // Read on from the last cut, from start to end.
            position = committed;
            d.taken = committed;
            if (d.icu) {
                driver.OneThreadIcu(nullptr, 0, onward, committed == 0);
            } else {
                driver.Stream(onward);
            }
        }
    } catch (...) {
        Reset();
        throw;
    }
    return driver.Result();
}

} // namespace qlcs_engine
