// The public converter: pieces of input gathered up to a cut where the
// result cannot change, each such piece converted and checked once, its
// output handed out as the caller's room allows.
#include <qlcs/engine.hpp>

#include "checked.h"
#include "converter.h"
#include "filters.h"
#include "icu/icu_route.h"
#include "split_rule.h"

#include <string.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qlcs_engine {

namespace {

std::string Where(uint64_t line, uint64_t offset)
{
    return "line " + std::to_string(line) + ", byte offset " + std::to_string(offset);
}

} // namespace

struct Converter::Impl {
    const qlcs_host::Plugin *plugin = nullptr;
    Options options;
    ResolvedName source, target;
    std::string sourceName, targetName; // as the caller named them
    std::string error;
    bool opened = false;

    PairMapping pair;
    std::unique_ptr<IcuRoute> icu; // a pair converted through ICU; then nothing below is used
    // With Replace: the replacement written instead of the plug-in's own
    // (U+FFFD into UTF-8 and UTF-16, or the one asked for); each fault is
    // then found as under Drop and this written in its place.
    std::string substitute;
    bool PluginReplaces() const { return options.policy == Policy::Replace && substitute.empty(); }
    std::unique_ptr<SplitRule> rule;
    std::unique_ptr<CharWalk> walk;
    std::unique_ptr<CheckedConversion> checked;
    std::unique_ptr<InputFilter> inputFilter;
    std::unique_ptr<OutputFilter> outputFilter;

    std::vector<uint8_t> raw, pending, converted, filtered;
    std::vector<uint8_t> queue; // output not yet handed out, from queueAt
    size_t queueAt = 0;
    uint64_t offset = 0; // of pending[0], in what the plug-in reads
    uint64_t line = 1;   // of pending[0]
    bool ended = false;     // the last input byte is in pending
    bool finished = false;  // everything is converted and in the queue
    bool grow = false;      // no cut in pending: take more input than a block
    bool stopped = false;
    Status stopStatus = Status::InputEmpty;
    Fault fault;
    bool hasFirst = false;
    Fault first;
    uint64_t replaced = 0;

    bool Open(const qlcs_host::Plugin &host, const char *from, const char *to, const Options &settings);
    void Restart(bool newOutput);
    size_t Drain(uint8_t *output, size_t room);
    bool Take(const uint8_t *data, size_t n, bool final);
    // One piece converted and checked (on any thread, with its own
    // CheckedConversion), then taken into the output in input order.
    struct Piece {
        std::vector<uint8_t> output;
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
    Piece piece;
    static bool Check(CheckedConversion &with, const uint8_t *data, size_t n, bool final, bool haveFirst,
                      Piece *piece);
    bool Commit(const uint8_t *data, size_t n, Piece &piece);
    bool ConvertPiece(size_t cut);
    // The next cut in pending, or 0; false when pending has grown past any
    // cut, NoCutFault then says so.
    bool NextCut(size_t *cut);
    void NoCutFault();
    // The input filter refused bytes (its message in fault): what it took
    // before them is converted and committed as any piece, so that a fault
    // in it is the one reported; else the refused bytes are.
    void FilterFault();
    std::string baseDir;
    void Queue(std::vector<uint8_t> &bytes); // may take the bytes

    void Finish();
    Fault Locate(const PieceFault &found, const uint8_t *data, size_t n) const;
    void Stop(Status status) { stopped = true; stopStatus = status; }
};

bool Converter::Impl::Open(const qlcs_host::Plugin &host, const char *from, const char *to, const Options &settings)
{
    plugin = &host;
    options = settings;
    if (options.blockSize == 0) {
        options.blockSize = Options().blockSize;
    }
    sourceName = from != nullptr ? from : "";
    targetName = to != nullptr ? to : "";
    if (!host.ok()) {
        error = "the plug-in is not loaded: " + host.error();
        return false;
    }
    if (!ResolveName(sourceName.c_str(), &source)) {
        error = "unknown character set \"" + ShownName(sourceName) + "\"";
        return false;
    }
    if (!ResolveName(targetName.c_str(), &target)) {
        error = "unknown character set \"" + ShownName(targetName) + "\"";
        return false;
    }
    if (IcuRoute::Wanted(source, target, options)) {
        icu = std::make_unique<IcuRoute>();
        opened = icu->Open(host, source, target, sourceName, targetName, options, &error);
        return opened;
    }
    if (options.lineEnd != LineEnd::Keep && !LineEndsRewritable(target)) {
        error = "line ends cannot be rewritten in " + targetName;
        return false;
    }
    if (options.policy == Policy::Replace &&
        !PluginReplacement(target, options.replacement, targetName, &substitute, &error)) {
        return false;
    }
    std::string baseDir = options.baseDir.empty() ? host.DefaultBaseDir() : options.baseDir;
    if (baseDir.back() != '/') {
        baseDir += '/';
    }
    if (!pair.Open(host.functions(), *source.row, *target.row, baseDir, &error)) {
        return false;
    }
    this->baseDir = baseDir;
    if (target.wrapper == Wrapper::Iso2022Jp) {
        pair.SetRepertoire(PairMapping::Repertoire::Jis0208);
    } else if (target.wrapper == Wrapper::Iso2022Jp1) {
        pair.SetRepertoire(PairMapping::Repertoire::Jis0208And0212);
    } else if (target.wrapper == Wrapper::Iso2022JpWide) {
        pair.SetRepertoire(PairMapping::Repertoire::NoJis0212);
    }
    rule = std::make_unique<SplitRule>(*source.row, *target.row);
    walk = std::make_unique<CharWalk>(*source.row);
    checked = std::make_unique<CheckedConversion>(pair, PluginReplaces(),
                                                  SourceDecoder(host.functions(), baseDir, *source.row));
    checked->SetNames(sourceName, targetName);
    opened = true;
    Restart(true);
    return true;
}

void Converter::Impl::Restart(bool newOutput)
{
    // The filters have no way to leave a byte out: under Drop they too
    // write the replacement, counted.
    const FilterSettings filterSettings{options.policy != Policy::Strict, options.writeByteOrderMark, options.lineEnd};
    inputFilter = MakeInputFilter(source, filterSettings);
    if (newOutput || !outputFilter) {
        outputFilter = MakeOutputFilter(target, filterSettings);
    }
    pending.clear();
    queue.clear();
    queueAt = 0;
    offset = 0;
    line = 1;
    ended = finished = grow = stopped = hasFirst = false;
    stopStatus = Status::InputEmpty;
    fault = Fault();
    first = Fault();
    replaced = 0;
}

size_t Converter::Impl::Drain(uint8_t *output, size_t room)
{
    const size_t count = std::min(room, queue.size() - queueAt);
    if (count != 0) {
        memcpy(output, queue.data() + queueAt, count);
        queueAt += count;
    }
    if (queueAt == queue.size()) {
        queue.clear();
        queueAt = 0;
    }
    return count;
}

void Converter::Impl::Queue(std::vector<uint8_t> &bytes)
{
    if (!outputFilter && queue.empty()) {
        queue.swap(bytes); // the piece's output as it is, without a copy
        queueAt = 0;
        return;
    }
    const std::vector<uint8_t> *out = &bytes;
    if (outputFilter) {
        filtered.clear();
        outputFilter->Filter(bytes.data(), bytes.size(), &filtered);
        out = &filtered;
    }
    queue.insert(queue.end(), out->begin(), out->end());
}

void Converter::Impl::Finish()
{
    if (outputFilter) {
        filtered.clear();
        outputFilter->Finish(&filtered);
        queue.insert(queue.end(), filtered.begin(), filtered.end());
    }
    if (inputFilter && inputFilter->replaced != 0) {
        replaced += inputFilter->replaced;
        // The reader's first replacement, unless the converter's came first.
        if (!hasFirst || inputFilter->firstReplacedOffset < first.offset) {
            hasFirst = true;
            first = Fault();
            first.offset = inputFilter->firstReplacedOffset;
            first.line = inputFilter->firstReplacedLine;
            first.message = inputFilter->firstReplaced;
        }
        inputFilter->replaced = 0;
    }
    finished = true;
}

bool Converter::Impl::Take(const uint8_t *data, size_t n, bool final)
{
    if (!inputFilter) {
        pending.insert(pending.end(), data, data + n);
        return true;
    }
    std::string message;
    if (!inputFilter->Filter(data, n, final, &pending, &message)) {
        fault = Fault();
        fault.kind = FaultKind::Malformed;
        fault.message = message;
        return false;
    }
    return true;
}

Fault Converter::Impl::Locate(const PieceFault &found, const uint8_t *data, size_t n) const
{
    Fault located;
    located.kind = FaultKind(found.kind);
    const uint64_t at = offset + found.offset;
    located.offset = inputFilter ? inputFilter->InputOffset(at) : at;
    located.line = line + walk->LineFeeds(data, std::min(found.offset, n));
    if (found.length != 0 && found.offset + found.length <= n) {
        located.bytes.assign(reinterpret_cast<const char *>(data + found.offset), found.length);
    }
    located.hasCodePoint = found.hasCodePoint;
    located.codePoint = found.codePoint;
    const char *note = inputFilter ? inputFilter->BytesNote() : nullptr;
    located.message = Where(located.line, located.offset) + ": " + checked->Describe(data, n, found) + (note ? note : "");
    return located;
}

bool Converter::Impl::Check(CheckedConversion &with, const uint8_t *data, size_t n, bool final, bool haveFirst,
                            Piece *piece)
{
    piece->output.clear();
    piece->replaced = 0;
    piece->hasFirst = haveFirst; // a first replacement already known is not searched for again
    piece->failed = false;
    piece->ok = with.Convert(data, n, final, &piece->output, &piece->fault, &piece->failed, &piece->replaced,
                             &piece->hasFirst, &piece->first);
    piece->newFirst = !haveFirst && piece->hasFirst;
    piece->lineFeeds = with.LineFeeds(data, n);
    piece->final = final;
    return piece->ok;
}

bool Converter::Impl::Commit(const uint8_t *data, size_t n, Piece &piece)
{
    // With Policy::Drop a fault is skipped and the rest of the piece
    // converted again, in small steps, so that finding each fault stays
    // cheap: the piece covers data[at, end).
    // The step starts small after each fault and doubles while the text
    // converts, so that dense faults (a damaged file) cost little more
    // than sparse ones.
    constexpr size_t kDropStep = 4096;
    constexpr size_t kFirstDropStep = 64;
    size_t step = kDropStep;
    size_t at = 0;
    size_t end = n;
    for (;;) {
        const uint8_t *const start = data + at;
        const size_t size = end - at;
        if (!piece.ok) {
            if (piece.failed) {
                error = "the conversion services could not convert the block at byte offset " +
                        std::to_string(inputFilter ? inputFilter->InputOffset(offset) : offset) + " (" + sourceName +
                        " to " + targetName + ")";
                Stop(Status::Failed);
                return false;
            }
            const PieceFault found = piece.fault;
            const bool drop = (options.policy == Policy::Drop || !substitute.empty()) && found.length != 0 &&
                              found.offset + found.length <= size;
            // Everything before the fault is written: it converts alone, as
            // a fault is never inside the character before it.
            Piece before;
            if (found.offset != 0 && found.offset <= size && Check(*checked, start, found.offset, false, true, &before)) {
                Queue(before.output);
            }
            if (!drop) {
                fault = Locate(found, start, size);
                if (outputFilter) {
                    filtered.clear();
                    outputFilter->Finish(&filtered);
                    queue.insert(queue.end(), filtered.begin(), filtered.end());
                }
                Stop(Status::Fault);
                return false;
            }
            ++replaced;
            if (!hasFirst) {
                hasFirst = true;
                first = Locate(found, start, size);
            }
            if (!substitute.empty()) {
                std::vector<uint8_t> bytes(substitute.begin(), substitute.end());
                Queue(bytes);
            }
            step = kFirstDropStep;
            const size_t skip = found.offset + found.length;
            line += walk->LineFeeds(start, skip);
            at += skip;
        } else {
            replaced += piece.replaced;
            if (piece.newFirst && !hasFirst) {
                hasFirst = true;
                first = Locate(piece.first, start, size);
            }
            Queue(piece.output);
            line += piece.lineFeeds;
            at = end;
        }
        offset += uint64_t(data + at - start);
        if (inputFilter) {
            inputFilter->Consumed(offset);
        }
        if (at == n) {
            return true;
        }
        end = n;
        if (piece.ok) {
            step = std::min(step * 2, kDropStep);
        }
        if (n - at > step) {
            const size_t cut = rule->Find(data + at, step);
            end = cut != 0 ? at + cut : n;
        }
        Check(*checked, data + at, end - at, piece.final && end == n, hasFirst, &piece);
    }
}

bool Converter::Impl::ConvertPiece(size_t cut)
{
    Check(*checked, pending.data(), cut, ended && cut == pending.size(), hasFirst, &piece);
    if (!Commit(pending.data(), cut, piece)) {
        return false;
    }
    pending.erase(pending.begin(), pending.begin() + long(cut));
    return true;
}

bool Converter::Impl::NextCut(size_t *cut)
{
    if (ended) {
        *cut = pending.size();
        return true;
    }
    const size_t longest = rule->LongestPiece(options.blockSize);
    const size_t longestWait = longest + rule->LongestWait(options.blockSize);
    *cut = rule->Find(pending.data(), pending.size());
    if (*cut == 0 && pending.size() >= longest) {
        *cut = rule->FindAnyway(pending.data(), pending.size());
    }
    return *cut != 0 || pending.size() < longestWait;
}

void Converter::Impl::FilterFault()
{
    // The filter took what came before the bad bytes, whole characters
    // only: that text is written, unless a fault in it comes first.
    const std::string what = fault.message;
    if (!pending.empty()) {
        Check(*checked, pending.data(), pending.size(), false, hasFirst, &piece);
        if (!Commit(pending.data(), pending.size(), piece)) {
            return;
        }
        pending.clear();
    }
    if (outputFilter) {
        filtered.clear();
        outputFilter->Finish(&filtered);
        queue.insert(queue.end(), filtered.begin(), filtered.end());
    }
    const InputFilter::Refused &refused = inputFilter->refused;
    fault = Fault();
    fault.kind = refused.kind;
    fault.offset = refused.offset;
    fault.line = line; // the text before the refused bytes is all committed
    fault.bytes = refused.bytes;
    fault.message = Where(line, fault.offset) + ": " + what;
    Stop(Status::Fault);
}

void Converter::Impl::NoCutFault()
{
    fault = Fault();
    fault.offset = inputFilter ? inputFilter->InputOffset(offset) : offset;
    fault.line = line;
    fault.message = Where(line, fault.offset) + ": no character boundary in the next " +
                    std::to_string(pending.size()) + " bytes where the input can be cut " +
                    "(malformed input?); nothing after it was converted";
    Stop(Status::Fault);
}

Converter::Converter() : impl_(std::make_unique<Impl>()) { impl_->error = "no character sets opened"; }

Converter::Converter(const qlcs_host::Plugin &plugin, const char *from, const char *to, const Options &options)
    : impl_(std::make_unique<Impl>())
{
    impl_->Open(plugin, from, to, options);
}

Converter::Converter(Converter &&) noexcept = default;
Converter &Converter::operator=(Converter &&) noexcept = default;
Converter::~Converter() = default;

bool Converter::ok() const { return impl_ && impl_->opened; }

const std::string &Converter::error() const
{
    static const std::string kMoved = "the converter was moved from";
    return impl_ ? impl_->error : kMoved;
}

Result Converter::Feed(const void *piece, size_t n, void *output, size_t room, bool last)
{
    Result result;
    if (!ok()) {
        result.status = Status::Failed;
        return result;
    }
    Impl &d = *impl_;
    if (d.icu) {
        return d.icu->Feed(piece, n, output, room, last);
    }
    const auto *input = static_cast<const uint8_t *>(piece);
    auto *out = static_cast<uint8_t *>(output);
    const auto drain = [&] {
        result.written += d.Drain(out + result.written, room - result.written);
        return d.queue.empty();
    };
    if (!drain()) {
        result.status = Status::OutputFull;
        return result;
    }
    if (d.stopped) {
        result.status = d.stopStatus;
        return result;
    }
    const size_t blockSize = d.options.blockSize;
    for (;;) {
        // Input is taken while pending is short of a block, or has no cut
        // yet; the end of the last piece is always taken.
        if (!d.ended && (d.pending.size() < blockSize || d.grow || (last && result.consumed == n))) {
            const size_t take = std::min(n - result.consumed, blockSize);
            const bool final = last && result.consumed + take == n;
            if (take != 0 || final) {
                if (!d.Take(input + result.consumed, take, final)) {
                    d.FilterFault();
                    drain();
                    result.status = d.queue.empty() ? d.stopStatus : Status::OutputFull;
                    return result;
                }
                result.consumed += take;
                d.ended = final;
                d.grow = false;
            }
        }
        if (d.finished) {
            result.status = Status::InputEmpty;
            return result;
        }
        size_t cut = 0;
        if (!d.NextCut(&cut)) {
            d.NoCutFault();
            result.status = Status::Fault;
            return result;
        }
        if (cut != 0 && !d.ConvertPiece(cut)) {
            drain();
            result.status = d.queue.empty() ? d.stopStatus : Status::OutputFull;
            return result;
        }
        if (d.ended && d.pending.empty()) {
            d.Finish();
        }
        if (!drain()) {
            result.status = Status::OutputFull;
            return result;
        }
        if (d.finished) {
            result.status = Status::InputEmpty;
            return result;
        }
        if (cut == 0) {
            d.grow = true; // no cut yet: take more than a block
            if (result.consumed == n) {
                result.status = Status::InputEmpty;
                return result;
            }
        }
    }
}

bool Converter::Convert(const std::string &input, std::string *output)
{
    output->clear();
    if (!ok()) {
        return false;
    }
    Reset();
    const size_t chunk = std::max<size_t>(impl_->options.blockSize, 4096);
    size_t consumed = 0;
    for (;;) {
        const size_t had = output->size();
        output->resize(had + chunk);
        const Result result =
            Feed(input.data() + consumed, input.size() - consumed, &(*output)[had], chunk, true);
        consumed += result.consumed;
        output->resize(had + result.written);
        if (result.status == Status::InputEmpty) {
            return true;
        }
        if (consumed != 0 && output->size() + chunk > output->capacity()) {
            // Room for all of it at the rate so far and half as much again,
            // so that the string is not copied as it grows (which would
            // hold it twice at once); room never written takes no memory.
            const double rate = double(output->size()) / double(consumed);
            const double wanted = rate * 1.5 * double(input.size()) + double(2 * chunk);
            if (wanted < double(output->max_size())) {
                output->reserve(std::max(size_t(wanted), output->size() + chunk));
            }
        }
        if (result.status == Status::Fault || result.status == Status::Failed) {
            return false;
        }
    }
}

const Fault *Converter::fault() const
{
    if (ok() && impl_->icu) {
        return impl_->icu->fault();
    }
    return ok() && impl_->stopped && impl_->stopStatus == Status::Fault ? &impl_->fault : nullptr;
}

uint64_t Converter::replaced() const { return !ok() ? 0 : impl_->icu ? impl_->icu->replaced() : impl_->replaced; }

const Fault *Converter::firstReplaced() const
{
    if (ok() && impl_->icu) {
        return impl_->icu->firstReplaced();
    }
    return ok() && impl_->hasFirst ? &impl_->first : nullptr;
}

void Converter::Reset()
{
    if (ok()) {
        impl_->icu ? impl_->icu->Reset() : impl_->Restart(true);
    }
}

void Converter::NextInput()
{
    if (ok()) {
        impl_->icu ? impl_->icu->NextInput() : impl_->Restart(false);
    }
}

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
    threads = std::max(threads, 1u);

    // One pair of handles and one checker per thread.
    struct Worker {
        PairMapping pair;
        std::unique_ptr<CheckedConversion> checked;
        std::thread thread;
    };
    std::vector<std::unique_ptr<Worker>> workers;
    for (unsigned t = 0; t < threads; ++t) {
        auto worker = std::make_unique<Worker>();
        if (!worker->pair.Open(d.plugin->functions(), *d.source.row, *d.target.row, d.baseDir, &d.error)) {
            return Status::Failed;
        }
        worker->pair.SetRepertoire(d.pair.repertoire());
        worker->checked = std::make_unique<CheckedConversion>(
            worker->pair, d.PluginReplaces(),
            SourceDecoder(d.plugin->functions(), d.baseDir, *d.source.row));
        worker->checked->SetNames(d.sourceName, d.targetName);
        workers.push_back(std::move(worker));
    }

    struct Job {
        std::vector<uint8_t> input;
        bool final = false;
        Impl::Piece piece;
        bool done = false;
    };
    std::deque<std::unique_ptr<Job>> jobs; // in input order, converted or not
    std::vector<std::unique_ptr<Job>> spare; // written, their buffers kept
    std::deque<Job *> todo;                // not yet taken by a thread
    std::mutex mutex;
    std::condition_variable wake, done;
    bool quit = false;
    for (auto &worker : workers) {
        Worker *self = worker.get();
        self->thread = std::thread([&, self] {
            for (;;) {
                Job *job = nullptr;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    wake.wait(lock, [&] { return quit || !todo.empty(); });
                    if (quit) {
                        return;
                    }
                    job = todo.front();
                    todo.pop_front();
                }
                Impl::Check(*self->checked, job->input.data(), job->input.size(), job->final, false, &job->piece);
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    job->done = true;
                }
                done.notify_all();
            }
        });
    }

    Status status = Status::InputEmpty;
    bool writing = true;
    const auto flush = [&] {
        if (writing && d.queue.size() > d.queueAt) {
            writing = write(d.queue.data() + d.queueAt, d.queue.size() - d.queueAt);
        }
        d.queue.clear();
        d.queueAt = 0;
        return writing;
    };
    // The oldest piece into the output, in input order.
    const auto commit = [&] {
        Job &job = *jobs.front();
        {
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [&] { return job.done; });
        }
        const bool committed = d.Commit(job.input.data(), job.input.size(), job.piece);
        // Kept with its buffers for a later block: memory is not given back
        // and taken again (and its pages cleared) for every block.
        job.done = false;
        spare.push_back(std::move(jobs.front()));
        jobs.pop_front();
        if (!flush()) {
            status = Status::Failed;
            return false;
        }
        if (!committed) {
            status = d.stopStatus;
        }
        return committed;
    };
    const size_t inFlight = size_t(threads) + 2; // pieces held at once: each thread busy, one or two done and waiting
    std::vector<uint8_t> block(d.options.blockSize);
    bool running = true;
    while (running && !d.ended) {
        const long got = read(block.data(), block.size());
        if (got < 0) {
            status = Status::Failed;
            break;
        }
        if (!d.Take(block.data(), size_t(got), got == 0)) {
            while (running && !jobs.empty()) {
                running = commit();
            }
            if (running) {
                d.FilterFault();
                flush();
                status = d.stopStatus;
            }
            break;
        }
        d.ended = got == 0;
        for (;;) {
            size_t cut = 0;
            if (!d.NextCut(&cut)) {
                while (running && !jobs.empty()) {
                    running = commit();
                }
                if (running) {
                    d.NoCutFault();
                    status = Status::Fault;
                    running = false;
                }
                break;
            }
            if (cut == 0) {
                break;
            }
            // The job takes the held input whole; only what follows the cut
            // is copied back.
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
            {
                std::lock_guard<std::mutex> lock(mutex);
                todo.push_back(job.get());
                jobs.push_back(std::move(job));
            }
            wake.notify_one();
            while (running && jobs.size() > inFlight) {
                running = commit();
            }
            if (!running || d.pending.empty()) {
                break;
            }
        }
    }
    while (running && status == Status::InputEmpty && !jobs.empty()) {
        running = commit();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    wake.notify_all();
    for (auto &worker : workers) {
        worker->thread.join();
    }
    if (running && status == Status::InputEmpty) {
        d.Finish();
        if (!flush()) {
            status = Status::Failed;
        }
    }
    return status;
}

bool Resolve(const char *name, std::string *canonical)
{
    ResolvedName resolved;
    if (name == nullptr || !ResolveName(name, &resolved)) {
        return false;
    }
    if (canonical != nullptr) {
        canonical->assign(CanonicalName(resolved));
    }
    return true;
}

} // namespace qlcs_engine
