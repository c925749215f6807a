// The public converter: opening, Feed (the pipeline driven one piece at a
// time, its output handed out as the caller's room allows), Convert, and
// what a caller reads back.
#include <qlcs/engine.hpp>

#include "pipeline.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#ifndef QLCS_INSTALLED_PLUGIN
#error "QLCS_INSTALLED_PLUGIN: the installed plug-in's path, set by engine/CMakeLists.txt"
#endif

namespace qlcs_engine {

namespace {

// Inside the shared library, the plug-in of its own install tree
// (<libdir>/qlcs/lib/libqlcs.so beside <libdir>/libqlcs_engine.so.1), so
// that a tree installed elsewhere or moved finds its own; else "".
std::string BesideTheSharedLibrary()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&BesideTheSharedLibrary), &info) == 0 || info.dli_fname == nullptr) {
        return std::string();
    }
    const std::string file = info.dli_fname;
    const size_t slash = file.rfind('/');
    static const char kLibrary[] = "libqlcs_engine.so";
    if (slash == std::string::npos || file.compare(slash + 1, sizeof kLibrary - 1, kLibrary) != 0) {
        return std::string();
    }
    std::string plugin = file.substr(0, slash) + "/qlcs/lib/libqlcs.so";
    return access(plugin.c_str(), F_OK) == 0 ? plugin : std::string();
}

} // namespace

std::string DefaultPluginPath()
{
    // secure_getenv: a set-user-ID program does not load what its caller names.
    const char *named = secure_getenv("QLCS_PLUGIN");
    if (named != nullptr && *named != '\0') {
        return named;
    }
    const std::string beside = BesideTheSharedLibrary();
    return beside.empty() ? QLCS_INSTALLED_PLUGIN : beside;
}

// Impl exists but is not opened, so ok() is false and error() has something to say.
Converter::Converter() : impl_(std::make_unique<Impl>()) { impl_->error = "no character sets opened"; }

Converter::Converter(const char *from, const char *to, const Options &options) : impl_(std::make_unique<Impl>())
{
    const std::string path = options.plugin.empty() ? DefaultPluginPath() : options.plugin;
    impl_->ownPlugin = std::make_shared<qlcs_host::Plugin>(path.c_str());
    impl_->Open(*impl_->ownPlugin, from, to, options);
}

Converter::Converter(const qlcs_host::Plugin &plugin, const char *from, const char *to, const Options &options)
    : impl_(std::make_unique<Impl>())
{
    // The result is not lost: ok() and error() report it.
    impl_->Open(plugin, from, to, options);
}

// Defaulted here and not in the class, because destroying the unique_ptr needs Impl to be a
// complete type.
Converter::Converter(Converter &&) noexcept = default;
Converter &Converter::operator=(Converter &&) noexcept = default;
Converter::~Converter() = default;

bool Converter::ok() const { return impl_ && impl_->opened; }

const std::string &Converter::error() const
{
    static const std::string kMoved = "the converter was moved from";
    return impl_ ? impl_->error : kMoved;
}

OpenError Converter::openError() const { return impl_ ? impl_->openError : OpenError::BadArgument; }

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
    const auto stop = [&] {
        drain();
        result.status = d.queue.empty() ? d.stopStatus : Status::OutputFull;
        return result;
    };
    if (!drain()) {
        result.status = Status::OutputFull;
        return result;
    }
    if (d.stopped) {
        result.status = d.stopStatus;
        return result;
    }
    if (d.completed) {
        // Taking these bytes would lose them: the output is complete.
        d.error = "the conversion is complete; Reset or NextInput starts the next one";
        result.status = Status::Failed;
        return result;
    }
    if (d.finished) {
        d.completed = true;
        result.status = Status::InputEmpty;
        return result;
    }
    const size_t blockSize = d.options.blockSize;
    const std::function<bool()> nothingInFlight = [] { return true; };
    for (;;) {
        // Input is taken while pending is short of a block, or has no cut
        // yet; the end of the last piece is always taken.
        if (!d.ended && !d.refusedInput &&
            (d.pending.size() < blockSize || d.grow || (last && result.consumed == n))) {
            const size_t take = std::min(n - result.consumed, blockSize);
            const bool final = last && result.consumed + take == n;
            if ((take != 0 || final) && d.Take(input + result.consumed, take, final)) {
                result.consumed += take;
                d.ended = final;
                d.grow = false;
            }
        }
        size_t cut = 0;
        const Impl::Next next = d.Advance(&cut, nothingInFlight);
        // The piece's output may go straight into the room left, with no
        // copy through the queue (the queue is empty here: drained above).
        PieceRoom left{room > result.written ? out + result.written : nullptr, room - result.written, 0};
        const bool converted = next != Impl::Next::Piece || d.ConvertPiece(cut, left.bytes ? &left : nullptr);
        result.written += d.roomWritten;
        d.roomWritten = 0;
        if (next == Impl::Next::Stop || !converted) {
            return stop();
        }
        if (d.ended && d.pending.empty()) {
            d.Finish();
        }
        if (!drain()) {
            result.status = Status::OutputFull;
            return result;
        }
        if (d.finished) {
            d.completed = true;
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

bool Converter::SkipFault()
{
    if (ok() && impl_->icu) {
        impl_->error = "a fault in a conversion through ICU cannot be stepped over";
        return false;
    }
    return ok() && impl_->SkipFault();
}

bool Converter::SwitchSource(const char *from)
{
    return ok() && impl_->SwitchSource(from);
}

uint64_t Converter::skipped() const { return ok() && !impl_->icu ? impl_->skipped : 0; }

namespace {

// The most output `n` input bytes can give: the target's longest character
// for each of the source's shortest, line ends doubled, ISO-2022-JP's
// escapes around each character, a replacement of the caller's for each
// byte; plus a byte-order mark.
size_t OutputBound(const ResolvedName &source, const ResolvedName &target, const Options &options, size_t n)
{
    size_t most = std::max<size_t>(target.row->maxBytes, 1);
    if (options.lineEnd == LineEnd::Dos) {
        most *= 2;
    }
    if (target.wrapper == Wrapper::Iso2022Jp || target.wrapper == Wrapper::Iso2022Jp1 ||
        target.wrapper == Wrapper::Iso2022JpWide) {
        most += 8;
    }
    most = std::max(most, std::max(options.replacement.size(), size_t(4)) * 2); // as the target writes it
    const size_t characters = n / std::max<size_t>(source.row->minBytes, 1) + 1;
    if (characters > (SIZE_MAX - 64) / most) {
        return SIZE_MAX;
    }
    return characters * most + 64;
}

} // namespace

bool Converter::Convert(const std::string &input, std::string *output)
{
    output->clear();
    if (!ok()) {
        return false;
    }
    Reset();
    const Impl &d = *impl_;
    const size_t chunk = std::max<size_t>(d.options.blockSize, 4096);
    // Room for the longest output there can be, so that the string is never
    // copied as it grows (which would hold it twice at once): room never
    // written takes no memory. Where the address space has no such room
    // (32-bit), the string grows by estimates from the rate so far.
    const size_t bound = OutputBound(d.source, d.target, d.options, input.size());
    try {
        if (bound < output->max_size()) {
            output->reserve(bound + chunk);
        }
    } catch (const std::exception &) {
    }
    size_t consumed = 0;
    for (;;) {
        const size_t had = output->size();
        // Each call's room is a block, or what the rest can still take when
        // that is less, so that a short input does not zero-fill a block.
        const size_t room = std::min(chunk, (bound > had ? bound - had : 0) + 4096);
        try {
            if (had + room > output->capacity() && consumed != 0) {
                const double rate = double(had) / double(consumed);
                const double wanted = rate * 1.25 * double(input.size()) + double(2 * chunk);
                if (wanted < double(output->max_size())) {
                    output->reserve(std::max(size_t(wanted), had + room));
                }
            }
            output->resize(had + room);
        } catch (const std::exception &) {
            impl_->error = "not enough memory for the output (" + std::to_string(had) + " bytes so far)";
            impl_->stopped = true;
            impl_->stopStatus = Status::Failed;
            return false;
        }
        const Result result =
            Feed(input.data() + consumed, input.size() - consumed, &(*output)[had], room, true);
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

// Looks a name up without opening anything. With a null canonical it only tells whether the name
// is known, and for an unknown name canonical stays as it was.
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
