// The public converter: pieces of input gathered up to a cut where the
// result cannot change, each such piece converted and checked once, its
// output handed out as the caller's room allows.
#include <qlcs/engine.hpp>

#include "checked.h"
#include "converter.h"
#include "filters.h"
#include "split_rule.h"

#include <string.h>

#include <algorithm>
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
    bool ConvertPiece(size_t cut);
    void Queue(const std::vector<uint8_t> &bytes);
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
        error = "unknown character set \"" + sourceName + "\"";
        return false;
    }
    if (!ResolveName(targetName.c_str(), &target)) {
        error = "unknown character set \"" + targetName + "\"";
        return false;
    }
    if (target.wrapper == Wrapper::Ascii) {
        error = targetName + " is read only; write UTF-8, which holds it";
        return false;
    }
    if (options.lineEnd != LineEnd::Keep && !LineEndsRewritable(target)) {
        error = "line ends cannot be rewritten in " + targetName;
        return false;
    }
    std::string baseDir = options.baseDir.empty() ? host.DefaultBaseDir() : options.baseDir;
    if (baseDir.back() != '/') {
        baseDir += '/';
    }
    if (!pair.Open(host.functions(), *source.row, *target.row, baseDir, &error)) {
        return false;
    }
    if (target.wrapper == Wrapper::Iso2022Jp) {
        pair.SetRepertoire(PairMapping::Repertoire::Jis0208);
    } else if (target.wrapper == Wrapper::Iso2022Jp1) {
        pair.SetRepertoire(PairMapping::Repertoire::Jis0208And0212);
    } else if (target.wrapper == Wrapper::Iso2022JpWide) {
        pair.SetRepertoire(PairMapping::Repertoire::NoJis0212);
    }
    rule = std::make_unique<SplitRule>(*source.row, *target.row);
    walk = std::make_unique<CharWalk>(*source.row);
    checked = std::make_unique<CheckedConversion>(pair, options.policy == Policy::Replace,
                                                  SourceDecoder(host.functions(), baseDir, *source.row));
    checked->SetNames(sourceName, targetName);
    opened = true;
    Restart(true);
    return true;
}

void Converter::Impl::Restart(bool newOutput)
{
    const FilterSettings filterSettings{options.policy == Policy::Replace, options.writeByteOrderMark, options.lineEnd};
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

void Converter::Impl::Queue(const std::vector<uint8_t> &bytes)
{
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
        if (!hasFirst) {
            hasFirst = true;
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

bool Converter::Impl::ConvertPiece(size_t cut)
{
    const bool final = ended && cut == pending.size();
    converted.clear();
    PieceFault found, firstFound;
    bool failed = false;
    bool hadFirst = hasFirst;
    if (!checked->Convert(pending.data(), cut, final, &converted, &found, &failed, &replaced, &hadFirst, &firstFound)) {
        if (failed) {
            error = "the conversion services could not convert the block at byte offset " +
                    std::to_string(inputFilter ? inputFilter->InputOffset(offset) : offset) + " (" + sourceName +
                    " to " + targetName + ")";
            Stop(Status::Failed);
            return false;
        }
        fault = Locate(found, pending.data(), cut);
        // Everything before the fault is written: it converts alone, as a
        // fault is never inside the character before it.
        converted.clear();
        PieceFault ignored;
        bool ignoredFirst = true;
        uint64_t ignoredCount = 0;
        if (found.offset != 0 && found.offset <= cut &&
            checked->Convert(pending.data(), found.offset, false, &converted, &ignored, &failed, &ignoredCount,
                             &ignoredFirst, &ignored)) {
            Queue(converted);
        }
        if (outputFilter) {
            filtered.clear();
            outputFilter->Finish(&filtered);
            queue.insert(queue.end(), filtered.begin(), filtered.end());
        }
        Stop(Status::Fault);
        return false;
    }
    if (hadFirst && !hasFirst) {
        hasFirst = true;
        first = Locate(firstFound, pending.data(), cut);
    }
    Queue(converted);
    line += walk->LineFeeds(pending.data(), cut);
    pending.erase(pending.begin(), pending.begin() + long(cut));
    offset += cut;
    if (inputFilter) {
        inputFilter->Consumed(offset);
    }
    return true;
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
    const size_t longest = d.rule->LongestPiece(blockSize);
    const size_t longestWait = longest + d.rule->LongestWait(blockSize);
    for (;;) {
        // Input is taken while pending is short of a block, or has no cut
        // yet; the end of the last piece is always taken.
        if (!d.ended && (d.pending.size() < blockSize || d.grow || (last && result.consumed == n))) {
            const size_t take = std::min(n - result.consumed, blockSize);
            const bool final = last && result.consumed + take == n;
            if (take != 0 || final) {
                if (!d.Take(input + result.consumed, take, final)) {
                    d.fault.offset = d.inputFilter ? d.inputFilter->InputOffset(d.offset) : d.offset;
                    d.Stop(Status::Fault);
                    result.status = Status::Fault;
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
        size_t cut = d.pending.size();
        if (!d.ended) {
            cut = d.rule->Find(d.pending.data(), d.pending.size());
            if (cut == 0 && d.pending.size() >= longest) {
                cut = d.rule->FindAnyway(d.pending.data(), d.pending.size());
            }
            if (cut == 0 && d.pending.size() >= longestWait) {
                d.fault = Fault();
                d.fault.offset = d.inputFilter ? d.inputFilter->InputOffset(d.offset) : d.offset;
                d.fault.line = d.line;
                d.fault.message = Where(d.line, d.fault.offset) + ": no character boundary in the next " +
                                  std::to_string(d.pending.size()) + " bytes where the input can be cut " +
                                  "(malformed input?); nothing after it was converted";
                d.Stop(Status::Fault);
                result.status = Status::Fault;
                return result;
            }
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
        if (result.status == Status::Fault || result.status == Status::Failed) {
            return false;
        }
    }
}

const Fault *Converter::fault() const
{
    return ok() && impl_->stopped && impl_->stopStatus == Status::Fault ? &impl_->fault : nullptr;
}

uint64_t Converter::replaced() const { return ok() ? impl_->replaced : 0; }

const Fault *Converter::firstReplaced() const { return ok() && impl_->hasFirst ? &impl_->first : nullptr; }

void Converter::Reset()
{
    if (ok()) {
        impl_->Restart(true);
    }
}

void Converter::NextInput()
{
    if (ok()) {
        impl_->Restart(false);
    }
}

bool Resolve(const char *name, std::string *canonical)
{
    ResolvedName resolved;
    if (name == nullptr || !ResolveName(name, &resolved)) {
        return false;
    }
    if (canonical != nullptr) {
        canonical->assign(resolved.row->name);
    }
    return true;
}

} // namespace qlcs_engine
