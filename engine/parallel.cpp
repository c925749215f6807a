// ConvertAll: the pipeline's pieces checked on worker threads, each with a
// pair of handles of its own, and committed in input order on the caller's
// thread, which also reads and writes.
#include <qlcs/engine.hpp>

#include "pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace qlcs_engine {

namespace {

struct Job {
    std::vector<uint8_t> input;
    bool final = false;
    Piece piece;
    bool done = false;
};

// The worker threads and what they share. The destructor stops and joins
// them, so that however ConvertAll leaves (an exception from the reader or
// the writer included), no thread outlives what it reads.
class Workers {
public:
    Workers() = default;
    Workers(const Workers &) = delete;
    Workers &operator=(const Workers &) = delete;
    ~Workers() { Stop(); }

    // One worker per checker; each takes the oldest job not yet taken.
    void Start(std::vector<std::unique_ptr<CheckedConversion>> &checkers)
    {
        for (auto &checker : checkers) {
            CheckedConversion *with = checker.get();
            threads_.emplace_back([this, with] { Run(*with); });
        }
    }

    void Submit(Job *job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            todo_.push_back(job);
        }
        wake_.notify_one();
    }

    void Wait(Job &job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return job.done; });
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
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
    void Run(CheckedConversion &with)
    {
        for (;;) {
            Job *job = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || !todo_.empty(); });
                if (quit_) {
                    return;
                }
                job = todo_.front();
                todo_.pop_front();
            }
            CheckPiece(with, job->input.data(), job->input.size(), job->final, false, &job->piece);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                job->done = true;
            }
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job *> todo_; // not yet taken by a thread
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

} // namespace

Status Converter::ConvertAll(const Reader &read, const Writer &write, unsigned threads)
{
    if (!ok()) {
        return Status::Failed;
    }
    Impl &d = *impl_;
    Reset();
    threads = std::max(threads, 1u);

    // One pair of handles and one checker per thread.
    std::vector<std::unique_ptr<PairMapping>> pairs;
    std::vector<std::unique_ptr<CheckedConversion>> checkers;
    for (unsigned t = 0; t < threads; ++t) {
        pairs.push_back(std::make_unique<PairMapping>());
        if (!pairs.back()->Open(d.plugin->functions(), *d.source.row, *d.target.row, d.baseDir, &d.error)) {
            return Status::Failed;
        }
        pairs.back()->SetRepertoire(d.pair.repertoire());
        checkers.push_back(d.NewChecker(*pairs.back()));
    }

    std::deque<std::unique_ptr<Job>> jobs;   // in input order, converted or not
    std::vector<std::unique_ptr<Job>> spare; // committed, their buffers kept
    Workers workers;                         // after the jobs: stopped before they go
    workers.Start(checkers);

    Status status = Status::InputEmpty;
    bool writing = true;
    const auto flush = [&] {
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
    };
    // The oldest piece into the output, in input order; false when the
    // conversion stops there.
    const auto commit = [&] {
        Job &job = *jobs.front();
        workers.Wait(job);
        const bool committed = d.Commit(job.input.data(), job.input.size(), job.piece, false);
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
    const std::function<bool()> settle = [&] {
        while (!jobs.empty()) {
            if (!commit()) {
                return false;
            }
        }
        return true;
    };
    const size_t inFlight = size_t(threads) + 2; // pieces held at once: each thread busy, one or two done and waiting
    std::vector<uint8_t> block(d.options.blockSize);
    bool running = true;
    try {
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
                const Impl::Next next = d.Advance(&cut, settle);
                if (next == Impl::Next::Stop) {
                    // A fault found now, or in a piece committed before it.
                    if (status == Status::InputEmpty) {
                        status = d.stopStatus;
                    }
                    flush();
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
            d.Finish();
            if (!flush()) {
                status = Status::Failed;
            }
        }
    } catch (...) {
        workers.Stop();
        Reset();
        throw;
    }
    workers.Stop();
    if (status == Status::Fault) {
        // The input after the fault is gone with the reader: nothing to go on with.
        d.skipFrom = d.skipTo = 0;
        d.skipWhy = "a fault of a whole-stream conversion cannot be stepped over; Reset starts again";
    }
    return status;
}

} // namespace qlcs_engine
