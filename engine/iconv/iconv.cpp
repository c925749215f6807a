// iconv(3) over the engine (<qlcs/iconv.h>). iconv's contract is exact:
// a call takes only the characters whose output it wrote, and stops at a
// bad or cut-off character with the input pointer on it. The engine holds
// bytes ahead and converts by pieces, so each call is one conversion of
// its own of the whole characters it can take (the pair has no state
// across calls), cut down to what the room holds by converting shorter
// prefixes. Pairs whose state spans calls (a stateful source, a target
// that writes a byte-order mark) are fed to one converter as a stream
// instead.
#include <qlcs/iconv.h>

#include <qlcs/engine.hpp>

#include "char_walk.h"
#include "charset_names.h"

#include <errno.h>
#include <langinfo.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using qlcs_byterules::StepKind;
using CharStep = qlcs_byterules::Step; // apart from Descriptor::Step, which returns one
using qlcs_engine::Status;
using qlcs_engine::Wrapper;

constexpr size_t kFailed = size_t(-1);

struct Descriptor {
    qlcs_engine::Converter converter;
    qlcs_engine::ResolvedName source, target;
    std::unique_ptr<qlcs_engine::CharWalk> walk;
    bool stream = false;      // fed as one stream (state across calls)
    bool ignore = false;      // //IGNORE
    bool started = false;     // a conversion has begun since open or the last reset
    bool atStart = true;      // no input given since open or the last reset
    bool chunkAtStart = false; // the chunk converted begins the input
    uint64_t streamTaken = 0; // stream: input taken since the last reset
    // The engine drops a byte-order mark at the start of a conversion: one
    // that begins a later chunk is text, converted after a character of
    // its own (`lead`, whose output `leadOut` is then cut off again).
    std::string mark, lead, leadOut;
    bool leadKnown = false;
    // The room iconv wants before it finds that the target cannot hold a
    // character: its shortest character beyond ASCII.
    size_t unmappableRoom = 1;
    std::vector<char> scratch;
    std::vector<size_t> ends;     // character ends of the current chunk
    std::vector<bool> malformed; // and which of them end bytes that are no character

    // The character at data[0, n), n > 0, as the source lays it out.
    CharStep Step(const uint8_t *data, size_t n) const
    {
        if (source.wrapper == Wrapper::Utf16Le || source.wrapper == Wrapper::Utf16Be) {
            if (n < 2) {
                return {StepKind::CutOff, n};
            }
            const bool big = source.wrapper == Wrapper::Utf16Be;
            const auto unit = [&](size_t at) {
                return big ? unsigned(data[at]) << 8 | data[at + 1] : unsigned(data[at + 1]) << 8 | data[at];
            };
            const unsigned first = unit(0);
            if (first >= 0xD800 && first < 0xDC00) {
                if (n < 4) {
                    return {StepKind::CutOff, n};
                }
                const unsigned second = unit(2);
                return second >= 0xDC00 && second < 0xE000 ? CharStep{StepKind::Whole, 4}
                                                           : CharStep{StepKind::Malformed, 2};
            }
            return {first >= 0xDC00 && first < 0xE000 ? StepKind::Malformed : StepKind::Whole, 2};
        }
        return walk->Step(data, n);
    }

    // Starts a conversion of its own: offsets from zero, and a mark or a
    // state of the output already written stays written.
    void Begin()
    {
        if (started) {
            converter.NextInput();
        } else {
            converter.Reset();
            started = true;
        }
    }
};

Descriptor *Valid(qlcs_iconv_t cd)
{
    if (cd == nullptr || cd == reinterpret_cast<qlcs_iconv_t>(-1)) {
        errno = EBADF;
        return nullptr;
    }
    return static_cast<Descriptor *>(cd);
}

// "NAME//SUFFIX//SUFFIX": the name, and whether //IGNORE or //TRANSLIT
// came with it (case blind, as iconv takes them).
std::string Name(const char *code, bool *ignore, bool *translit)
{
    std::string text = code != nullptr ? code : "";
    const size_t slashes = text.find("//");
    std::string name = text.substr(0, slashes);
    for (size_t at = slashes; at != std::string::npos;) {
        const size_t next = text.find("//", at + 2);
        const std::string suffix = text.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        if (strcasecmp(suffix.c_str(), "IGNORE") == 0) {
            *ignore = true;
        } else if (strcasecmp(suffix.c_str(), "TRANSLIT") == 0) {
            *translit = true;
        }
        at = next;
    }
    if (name.empty()) {
        name = nl_langinfo(CODESET); // "": the locale's, as iconv takes it
    }
    return name;
}

struct Converted {
    Status status = Status::InputEmpty;
    size_t faultAt = 0;  // on Fault: where, in the chunk
    bool cutOff = false; // on Fault: a character cut off at the end
    bool unmappable = false; // on Fault: a character the target cannot hold
    // //IGNORE: characters left out, as bytes that are no character and as
    // characters the target cannot hold.
    uint64_t droppedBytes = 0, droppedCharacters = 0;
    // Each character the target cannot hold that was left out: its offset
    // in the chunk and the output written before it.
    std::vector<std::pair<size_t, size_t>> leftOut;
};

// One conversion of its own of data[0, n), all of it, into d.scratch.
Converted ConvertWhole(Descriptor &d, const char *data, size_t n)
{
    Converted got;
    d.Begin();
    d.scratch.clear();
    size_t taken = 0;
    char room[8192];
    for (;;) {
        const qlcs_engine::Result result = d.converter.Feed(data + taken, n - taken, room, sizeof room, true);
        taken += result.consumed;
        d.scratch.insert(d.scratch.end(), room, room + result.written);
        if (result.status == Status::OutputFull) {
            continue;
        }
        got.status = result.status;
        if (got.status != Status::Fault) {
            break;
        }
        const qlcs_engine::Fault &fault = *d.converter.fault();
        const bool unmappable = fault.kind == qlcs_engine::FaultKind::Unmappable;
        // //IGNORE: stepped over, counted by kind, as iconv tells them apart.
        const size_t at = size_t(fault.offset);
        if (d.ignore && d.converter.SkipFault()) {
            ++(unmappable ? got.droppedCharacters : got.droppedBytes);
            if (unmappable) {
                got.leftOut.push_back({at, d.scratch.size()});
            }
            continue;
        }
        got.faultAt = size_t(std::min<uint64_t>(fault.offset, n));
        // A chunk holds whole characters and bytes that begin none: a
        // character the engine finds cut off at its end is of the second
        // kind (the input's own cut-off tail is left out of every chunk).
        got.cutOff = false;
        got.unmappable = unmappable;
        break;
    }
    return got;
}

// The characters data[0, n) as part of the stream: at its start as they
// are, later with a mark that begins them kept as text.
Converted ConvertChunk(Descriptor &d, const char *data, size_t n)
{
    if (d.chunkAtStart || d.mark.empty() || n < d.mark.size() || memcmp(data, d.mark.data(), d.mark.size()) != 0) {
        return ConvertWhole(d, data, n);
    }
    if (!d.leadKnown) {
        ConvertWhole(d, d.lead.data(), d.lead.size());
        d.leadOut.assign(d.scratch.begin(), d.scratch.end());
        d.leadKnown = true;
    }
    std::string led = d.lead;
    led.append(data, n);
    Converted got = ConvertWhole(d, led.data(), led.size());
    if (d.scratch.size() >= d.leadOut.size() &&
        std::equal(d.leadOut.begin(), d.leadOut.end(), d.scratch.begin())) {
        d.scratch.erase(d.scratch.begin(), d.scratch.begin() + long(d.leadOut.size()));
    }
    got.faultAt = got.faultAt > d.lead.size() ? got.faultAt - d.lead.size() : 0;
    for (auto &[at, before] : got.leftOut) {
        at = at > d.lead.size() ? at - d.lead.size() : 0;
        before = before > d.leadOut.size() ? before - d.leadOut.size() : 0;
    }
    return got;
}

size_t Fail(int error)
{
    errno = error;
    return kFailed;
}

// A stateful pair: the whole call fed to the one converter.
size_t ConvertStream(Descriptor &d, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft)
{
    const bool flush = inbuf == nullptr || *inbuf == nullptr;
    if (flush && (outbuf == nullptr || *outbuf == nullptr)) {
        d.converter.Reset();
        d.started = false;
        d.streamTaken = 0;
        return 0;
    }
    const char *in = flush ? "" : *inbuf;
    const size_t n = flush ? 0 : *inleft;
    if (!d.started) {
        d.converter.Reset();
        d.started = true;
    }
    const uint64_t callStart = d.streamTaken;
    const uint64_t droppedBefore = d.converter.replaced();
    const qlcs_engine::Result result = d.converter.Feed(in, n, *outbuf, *outleft, flush);
    *outbuf += result.written;
    *outleft -= result.written;
    if (result.status == Status::Fault) {
        const qlcs_engine::Fault &fault = *d.converter.fault();
        const size_t at = fault.offset > callStart ? size_t(std::min<uint64_t>(fault.offset - callStart, n)) : 0;
        if (!flush) {
            *inbuf += at;
            *inleft -= at;
        }
        // The caller goes on from the fault: the converter starts again there.
        d.converter.Reset();
        d.streamTaken = 0;
        d.started = true;
        return Fail(fault.kind == qlcs_engine::FaultKind::CutOff ? EINVAL : EILSEQ);
    }
    if (!flush) {
        *inbuf += result.consumed;
        *inleft -= result.consumed;
    }
    d.streamTaken += result.consumed;
    if (result.status == Status::OutputFull) {
        return Fail(E2BIG);
    }
    if (result.status == Status::Failed) {
        return Fail(EILSEQ);
    }
    if (flush) {
        d.converter.NextInput(); // the initial state again; a mark is not written twice
        d.streamTaken = 0;
    }
    return d.ignore && d.converter.replaced() != droppedBefore ? Fail(EILSEQ) : 0;
}

} // namespace

extern "C" {

qlcs_iconv_t qlcs_iconv_open(const char *tocode, const char *fromcode)
{
    try {
        bool ignore = false, translit = false, ignored = false, fromTranslit = false;
        const std::string to = Name(tocode, &ignore, &translit);
        const std::string from = Name(fromcode, &ignored, &fromTranslit);
        if (translit) {
            errno = EINVAL; // no transliteration yet
            return reinterpret_cast<qlcs_iconv_t>(-1);
        }
        auto d = std::make_unique<Descriptor>();
        if (!qlcs_engine::ResolveName(from.c_str(), &d->source) || !qlcs_engine::ResolveName(to.c_str(), &d->target)) {
            errno = EINVAL;
            return reinterpret_cast<qlcs_iconv_t>(-1);
        }
        const Wrapper s = d->source.wrapper, t = d->target.wrapper;
        if (s == Wrapper::Icu || t == Wrapper::Icu || t == Wrapper::Ascii) {
            // The drop-in cuts its calls by the plug-in's byte rules, which
            // the sets converted through ICU do not have.
            errno = EINVAL;
            return reinterpret_cast<qlcs_iconv_t>(-1);
        }
        d->stream = s == Wrapper::Utf16 || s == Wrapper::Iso2022Jp || s == Wrapper::Iso2022Jp1 ||
                    s == Wrapper::Iso2022JpWide || t == Wrapper::Utf16;
        // One conversion per call steps over what //IGNORE leaves out
        // itself; a stream leaves it out in the converter.
        qlcs_engine::Options options;
        options.policy = ignore && d->stream ? qlcs_engine::Policy::Drop : qlcs_engine::Policy::Strict;
        d->converter = qlcs_engine::Converter(from.c_str(), to.c_str(), options);
        if (!d->converter.ok()) {
            errno = d->converter.openError() == qlcs_engine::OpenError::NoMemory ? ENOMEM : EINVAL;
            return reinterpret_cast<qlcs_iconv_t>(-1);
        }
        d->ignore = ignore;
        d->walk = std::make_unique<qlcs_engine::CharWalk>(*d->source.row);
        const bool machineBig = [] {
            const uint16_t one = 1;
            uint8_t first;
            memcpy(&first, &one, 1);
            return first == 0;
        }();
        const bool bigUnits = d->source.wrapper == Wrapper::Utf16Be ||
                              (d->source.wrapper == Wrapper::None && machineBig);
        if (d->source.wrapper == Wrapper::Utf16Le || d->source.wrapper == Wrapper::Utf16Be ||
            (d->source.wrapper == Wrapper::None && d->source.row->layout == qlcs_engine::Layout::Utf16)) {
            d->mark = bigUnits ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
            d->lead = bigUnits ? std::string("\0A", 2) : std::string("A\0", 2);
        } else if (d->source.wrapper == Wrapper::None && d->source.row->layout == qlcs_engine::Layout::Utf8) {
            d->mark = std::string("\xEF\xBB\xBF", 3);
            d->lead = std::string("A", 1);
        }
        switch (d->target.row->layout) {
        case qlcs_engine::Layout::EucJp:
        case qlcs_engine::Layout::Utf8:
        case qlcs_engine::Layout::Utf16:
        case qlcs_engine::Layout::Gbk:
        case qlcs_engine::Layout::Big5:
        case qlcs_engine::Layout::Ksc: d->unmappableRoom = 2; break;
        default: d->unmappableRoom = std::max<size_t>(d->target.row->minBytes, 1); break;
        }
        return d.release();
    } catch (const std::bad_alloc &) {
        errno = ENOMEM;
        return reinterpret_cast<qlcs_iconv_t>(-1);
    }
}

int qlcs_iconv_close(qlcs_iconv_t cd)
{
    Descriptor *d = Valid(cd);
    if (d == nullptr) {
        return -1;
    }
    delete d;
    return 0;
}

size_t qlcs_iconv(qlcs_iconv_t cd, char **inbuf, size_t *inleft, char **outbuf, size_t *outleft)
{
    Descriptor *found = Valid(cd);
    if (found == nullptr) {
        return kFailed;
    }
    Descriptor &d = *found;
    const bool flush = inbuf == nullptr || *inbuf == nullptr;
    if (!flush && (inleft == nullptr || outbuf == nullptr || outleft == nullptr || (*outbuf == nullptr && *outleft != 0))) {
        return Fail(EFAULT);
    }
    if (flush && outbuf != nullptr && *outbuf != nullptr && outleft == nullptr) {
        return Fail(EFAULT);
    }
    try {
        if (d.stream) {
            return ConvertStream(d, inbuf, inleft, outbuf, outleft);
        }
        if (inbuf == nullptr || *inbuf == nullptr) {
            // Nothing is held between calls: the initial state is the only one.
            d.started = false;
            d.atStart = true;
            return 0;
        }
        const auto *in = reinterpret_cast<const uint8_t *>(*inbuf);
        const size_t n = *inleft;
        // Only the first input given may begin with a mark that is not text
        // (later ones are text after it, or after bytes the caller stepped over).
        struct Started {
            Descriptor &d;
            bool given;
            ~Started() { d.atStart = d.atStart && !given; }
        } started{d, n != 0};
        size_t done = 0;      // input taken, its output written
        uint64_t droppedBytes = 0, droppedCharacters = 0; // //IGNORE: what was left out
        // Each round converts the characters that could fit in the room
        // left (each writes at least the target's shortest character).
        const size_t shortestOut = std::max<size_t>(d.target.row->minBytes, 1);
        const size_t longestIn = std::max<size_t>(d.source.row->maxBytes, 4);
        // iconv reads a character, then looks for room to write it: bytes
        // that are no character (or one cut off) are said whatever the
        // room, one the target cannot hold only when there is room for a
        // character beyond ASCII (else E2BIG); a character left out is said
        // before a cut-off one.
        const auto refuse = [&](int error) { return Fail(*outleft < d.unmappableRoom ? E2BIG : error); };
        // The first `count` characters of the chunk without the bytes that
        // are no character at their end: when iconv stops for room, it
        // takes the input up to the last character it wrote or left out.
        const auto withoutBadBytes = [&](size_t count) {
            while (count > 0 && d.malformed[count - 1]) {
                --count;
            }
            return count;
        };
        // The first `count` characters, converted.
        const auto prefix = [&](size_t count) {
            if (count == 0) {
                d.scratch.clear();
                return Converted();
            }
            return ConvertChunk(d, *inbuf, d.ends[count - 1] - done);
        };
        while (done < n) {
            d.chunkAtStart = d.atStart && done == 0;
            const size_t room = *outleft;
            const size_t most = std::min(n - done, (room / shortestOut + 1) * longestIn);
            d.ends.clear();
            d.malformed.clear();
            size_t at = done;
            bool cutOff = false;
            while (at < n && at - done < most) {
                const CharStep step = d.Step(in + at, n - at);
                if (step.kind == StepKind::CutOff) {
                    cutOff = true;
                    break;
                }
                at += std::max<size_t>(step.length, 1);
                d.ends.push_back(at);
                d.malformed.push_back(step.kind == StepKind::Malformed);
            }
            if (d.ends.empty()) {
                return Fail(cutOff ? (droppedCharacters != 0 ? EILSEQ : EINVAL) : E2BIG);
            }
            Converted got = prefix(d.ends.size());
            size_t count = d.ends.size(); // characters of the chunk taken
            const auto upTo = [&](size_t offset) { // the characters that end at or before done + offset
                return size_t(std::upper_bound(d.ends.begin(), d.ends.end(), done + offset) - d.ends.begin());
            };
            bool full = false;
            if (got.status == Status::Fault) {
                // The text before the fault, if the room holds it; the fault itself next.
                count = upTo(got.faultAt);
            }
            // //IGNORE: iconv stops for room at the first character left
            // out with less room than it wants to find it unwritable.
            for (const auto &[offset, before] : got.leftOut) {
                if (room - std::min(room, before) < d.unmappableRoom) {
                    count = withoutBadBytes(std::min(count, upTo(offset)));
                    full = true;
                    break;
                }
            }
            if (count != d.ends.size()) {
                const Converted whole = got;
                got = prefix(count);
                if (whole.status == Status::Fault && !full) {
                    got.status = Status::Fault;
                    got.unmappable = whole.unmappable;
                }
            }
            if (got.status == Status::Failed) {
                return Fail(EILSEQ);
            }
            if (d.scratch.size() > room) {
                // The most characters whose output fits: converted prefixes
                // grow with their length.
                size_t low = 0, high = count; // `low` characters fit, `high` do not
                while (high - low > 1) {
                    const size_t middle = (low + high) / 2;
                    prefix(middle);
                    (d.scratch.size() <= room ? low : high) = middle;
                }
                count = withoutBadBytes(low);
                got = prefix(count);
                full = true;
            }
            const size_t end = count == 0 ? done : d.ends[count - 1];
            if (!d.scratch.empty()) {
                memcpy(*outbuf, d.scratch.data(), d.scratch.size());
                *outbuf += d.scratch.size();
            }
            *outleft -= d.scratch.size();
            *inbuf += end - done;
            *inleft -= end - done;
            droppedBytes += got.droppedBytes;
            droppedCharacters += got.droppedCharacters;
            done = end;
            in = reinterpret_cast<const uint8_t *>(*inbuf) - done;
            if (full) {
                return Fail(E2BIG);
            }
            if (got.status == Status::Fault) {
                return got.unmappable ? refuse(EILSEQ) : Fail(EILSEQ);
            }
            if (cutOff && done == d.ends.back()) {
                return Fail(droppedCharacters != 0 ? EILSEQ : EINVAL);
            }
        }
        return droppedBytes + droppedCharacters != 0 ? Fail(EILSEQ) : 0;
    } catch (const std::bad_alloc &) {
        return Fail(ENOMEM);
    }
}

} // extern "C"
