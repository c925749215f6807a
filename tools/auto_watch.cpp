// The -f auto watch: where the text after an ASCII start names its source.
#include "auto_watch.h"

#include <qlcs/charsets.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace qlconv {

namespace {

using qlcs_engine::LineEnd;

// Under -f auto with an ASCII first block, read as UTF-8 while the text
// stays ASCII. At the first block that is not, the detector judges the text
// from its first non-ASCII byte to the end of that block, and at least
// kLeastJudged bytes of it (or up to the end of the input) wherever the
// block ends: a block that ends sooner is held until they are read, so that
// a block boundary just after the first non-ASCII byte does not leave the
// detector too little to tell. UTF-8 reads on;
// another ASCII-compatible encoding takes over as the source from there
// (all before it was ASCII, which reads the same in each), so the output is
// that of the whole text converted from that encoding; anything else stops
// the run, with the ASCII before it written.
class AutoWatch : public BlockWatch {
public:
    // Opens a converter from the named source into the run's target.
    using Opener = std::function<bool(const std::string &source, qlcs_engine::Converter *opened, std::string *error)>;

    AutoWatch(DetectFn detect, const std::string &name, qlcs_engine::Converter *converter, Output *output, Opener open,
              bool switchable, LineEnd lineEnd)
        : detect_(detect), name_(name), converter_(converter), output_(output), open_(std::move(open)),
          switchable_(switchable), lineEnd_(lineEnd)
    {}

    // Enough for the detector to tell a line of Japanese, Chinese, Korean,
    // Cyrillic or accented Latin text.
    static constexpr size_t kLeastJudged = 128;

    bool Check(const uint8_t *data, size_t n, uint64_t offset, size_t *wanted, std::string *error) override
    {
        if (done_) {
            return true;
        }
        if (Detect(data, n, false, detect_).encoding == Encoding::Ascii) {
            lineFeeds_ += uint64_t(std::count(data, data + n, uint8_t('\n')));
            carriageReturn_ = data[n - 1] == '\r';
            return true;
        }
        const size_t start = FirstNonAscii(data, n);
        if (wanted != nullptr && n - start < kLeastJudged) {
            *wanted = start + kLeastJudged;
            return true;
        }
        done_ = true;
        const qlconv::Detection later = Detect(data + start, n - start, false, detect_);
        if (later.encoding == Encoding::Utf8) {
            return true; // already read as UTF-8
        }
        const uint64_t at = offset + start;
        const bool named = later.encoding != Encoding::Undecided && later.encoding != Encoding::Ascii;
        const bool utf16 = named && later.encoding.name().compare(0, 6, "UTF-16") == 0;
        if (!named || utf16 || !switchable_) {
            // The ASCII before it is written, as before any fault.
            if (!Finish(data, start, error)) {
                return false;
            }
            *error = name_ + ": byte offset " + std::to_string(at) + ": " +
                     (!named ? "cannot tell the encoding of the text from here on (bytes " +
                                   qlcs_engine::HexBytes(data + start, std::min<size_t>(n - start, 8)) + ")"
                             : "the text from here on reads as " + later.encoding.name() + ", which cannot take over " +
                                   (utf16 ? "from ASCII in one text" : "in the middle of output into this target")) +
                     ", though all before it is ASCII; name the source with -f";
            return false;
        }
        return SwitchTo(later.encoding.name(), offset, error);
    }

private:
    static size_t FirstNonAscii(const uint8_t *data, size_t n)
    {
        size_t escape = n;
        for (size_t i = 0; i < n; ++i) {
            if (data[i] >= 0x80) {
                return i;
            }
            if (escape == n && (data[i] == 0x1B || data[i] == 0x0E || data[i] == 0x0F)) {
                escape = i; // an ISO-2022 escape or shift, when no byte is above 0x7F
            }
        }
        return escape == n ? 0 : escape;
    }

    // Ends the UTF-8 conversion after data[0, n) and writes what it held.
    // `trim` bytes are left off its end (a line end written for a CR that
    // the next converter takes over).
    bool Finish(const uint8_t *data, size_t n, std::string *error, size_t trim = 0)
    {
        std::vector<uint8_t> room(size_t(1) << 16), held;
        size_t taken = 0;
        for (;;) {
            const qlcs_engine::Result result =
                converter_->Feed(data + taken, n - taken, room.data(), room.size(), true);
            taken += result.consumed;
            held.insert(held.end(), room.data(), room.data() + result.written);
            if (held.size() > trim + room.size()) {
                const size_t now = held.size() - trim;
                if (!output_->Write(held.data(), now, error)) {
                    return false;
                }
                held.erase(held.begin(), held.begin() + long(now));
            }
            if (result.status == qlcs_engine::Status::InputEmpty) {
                break;
            }
            if (result.status != qlcs_engine::Status::OutputFull) {
                *error = name_ + ": " +
                         (converter_->fault() != nullptr ? converter_->fault()->message : converter_->error());
                return false;
            }
        }
        return output_->Write(held.data(), held.size() - std::min(trim, held.size()), error);
    }

    // `source` converts from `offset` on: the UTF-8 conversion is ended, and
    // a new one is brought to the same place (input offset, line, a CR that
    // waits for a LF) with ASCII of the same length whose output is dropped,
    // so that its faults name their true place.
    bool SwitchTo(const std::string &source, uint64_t offset, std::string *error)
    {
        qlcs_engine::Converter fresh;
        if (!open_(source, &fresh, error)) {
            return false;
        }
        // Once opened, the new converter takes the old one's place whatever
        // follows, as the run now names its pair.
        struct Replace {
            qlcs_engine::Converter *into, *from;
            ~Replace() { *into = std::move(*from); }
        } replace{converter_, &fresh};
        // Under --eol a CR at the end waits for the next byte: the new
        // conversion takes it, and the line end written for it now is left off.
        const bool waits = carriageReturn_ && lineEnd_ != LineEnd::Keep;
        if (!Finish(nullptr, 0, error, waits ? (lineEnd_ == LineEnd::Dos ? 2 : 1) : 0)) {
            return false;
        }
        std::vector<uint8_t> filler(size_t(1) << 16, ' '), room(size_t(1) << 18);
        uint64_t left = offset, feeds = lineFeeds_;
        while (left != 0) {
            const size_t n = size_t(std::min<uint64_t>(left, filler.size()));
            std::fill(filler.begin(), filler.begin() + long(n), uint8_t(' '));
            const size_t newlines = size_t(std::min<uint64_t>(feeds, n - (left == n && waits ? 1 : 0)));
            std::fill(filler.begin(), filler.begin() + long(newlines), uint8_t('\n'));
            if (left == n && waits) {
                filler[n - 1] = '\r';
            }
            feeds -= newlines;
            left -= n;
            size_t taken = 0;
            for (;;) {
                const qlcs_engine::Result result =
                    fresh.Feed(filler.data() + taken, n - taken, room.data(), room.size(), false);
                taken += result.consumed;
                if (result.status == qlcs_engine::Status::InputEmpty) {
                    break;
                }
                if (result.status != qlcs_engine::Status::OutputFull) {
                    *error = name_ + ": cannot read on as " + source + ": " + fresh.error();
                    return false;
                }
            }
        }
        return true;
    }

    DetectFn detect_;
    std::string name_;
    qlcs_engine::Converter *converter_; // the one the block loop feeds
    Output *output_;
    Opener open_;
    bool switchable_;
    LineEnd lineEnd_;
    uint64_t lineFeeds_ = 0;
    bool carriageReturn_ = false; // the last byte so far is a CR
    bool done_ = false;
};

} // namespace

std::unique_ptr<BlockWatch> MakeAutoWatch(DetectFn detect, const std::string &name, qlcs_engine::Converter *converter,
                                          Output *output, AutoOpener open, bool switchable,
                                          qlcs_engine::LineEnd lineEnd)
{
    return std::make_unique<AutoWatch>(detect, name, converter, output, std::move(open), switchable, lineEnd);
}

} // namespace qlconv
