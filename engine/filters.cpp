// The filters around the plug-in.
#include "filters.h"

#include "char_walk.h"

#include <string.h>

#include <algorithm>

namespace qlcs_engine {

namespace {

bool MachineIsBigEndian()
{
    const uint16_t one = 1;
    uint8_t first;
    memcpy(&first, &one, 1);
    return first == 0;
}

// Drops a leading byte-order mark; the offsets after it move by its length.
class MarkDropper {
public:
    // Returns how many bytes of data[0, n) to skip; waits (returns 0 and
    // sets `waiting`) while the start could still be a mark.
    size_t Skip(const uint8_t *data, size_t n, const std::string &mark)
    {
        if (decided_) {
            return 0;
        }
        if (n != 0) {
            held_.insert(held_.end(), data, data + n);
        }
        // Nothing held yet (an empty first piece) is still a possible mark;
        // memcmp is not asked about it, as held_ has no storage then.
        if (held_.size() < mark.size() && (held_.empty() || memcmp(held_.data(), mark.data(), held_.size()) == 0)) {
            return n; // held back until it is known
        }
        decided_ = true;
        if (held_.size() >= mark.size() && memcmp(held_.data(), mark.data(), mark.size()) == 0) {
            dropped_ = mark.size();
        }
        return n;
    }
    bool decided() const { return decided_; }
    // No mark to look for: the text does not start here.
    void Decide() { decided_ = true; }
    // The bytes held while deciding, without the mark.
    std::vector<uint8_t> Release()
    {
        std::vector<uint8_t> rest(held_.begin() + long(dropped_), held_.end());
        held_.clear();
        return rest;
    }
    uint64_t dropped() const { return dropped_; }

private:
    bool decided_ = false;
    size_t dropped_ = 0;
    std::vector<uint8_t> held_;
};

// UTF-16 in a given byte order (or decided by a mark) to the machine's.
class Utf16Input : public InputFilter {
public:
    Utf16Input(bool bigEndian, bool markDecides) : bigEndian_(bigEndian), markDecides_(markDecides) {}

    bool Filter(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out, std::string *) override
    {
        if (!started_) {
            if (n != 0) {
                start_.insert(start_.end(), data, data + n);
            }
            if (start_.size() < 2 && !final) {
                return true;
            }
            const bool be = start_.size() >= 2 && start_[0] == 0xFE && start_[1] == 0xFF;
            const bool le = start_.size() >= 2 && start_[0] == 0xFF && start_[1] == 0xFE;
            const bool marked = (be && (bigEndian_ || markDecides_)) || (le && (!bigEndian_ || markDecides_));
            // Without a mark the order is guessed from the first
            // kOrderWindow bytes, never from fewer unless the input is
            // shorter: the text is held back until then, so that where the
            // pieces end does not change the guess.
            if (!marked && markDecides_ && start_.size() < kOrderWindow && !final) {
                return true;
            }
            started_ = true;
            size_t skip = 0;
            if (marked) {
                bigEndian_ = be;
                skip = 2;
            } else if (markDecides_) {
                // No mark: the order in which ASCII's NUL high bytes
                // stand, else big-endian.
                const size_t window = std::min(start_.size(), kOrderWindow);
                size_t evenNuls = 0, oddNuls = 0;
                for (size_t i = 0; i < window; ++i) {
                    (i % 2 == 0 ? evenNuls : oddNuls) += start_[i] == 0;
                }
                bigEndian_ = oddNuls <= evenNuls;
            }
            dropped_ = skip;
            std::vector<uint8_t> rest(start_.begin() + long(skip), start_.end());
            start_.clear();
            Swap(rest.data(), rest.size(), out);
            if (final && odd_) {
                out->push_back(carry_);
                odd_ = false;
            }
            return true;
        }
        Swap(data, n, out);
        if (final && odd_) {
            out->push_back(carry_); // a lone last byte: the plug-in reports it cut off
            odd_ = false;
        }
        return true;
    }
    uint64_t InputOffset(uint64_t offset) const override { return offset + dropped_; }
    bool SwapsUnits() const override { return started_ && bigEndian_ != MachineIsBigEndian(); }

private:
    void Swap(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
    {
        if (bigEndian_ == MachineIsBigEndian()) {
            out->insert(out->end(), data, data + n);
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            if (odd_) {
                out->push_back(data[i]);
                out->push_back(carry_);
                odd_ = false;
            } else {
                carry_ = data[i];
                odd_ = true;
            }
        }
    }

    static constexpr size_t kOrderWindow = 256;

    bool bigEndian_;
    bool markDecides_;
    bool started_ = false;
    bool odd_ = false;
    uint8_t carry_ = 0;
    uint64_t dropped_ = 0;
    std::vector<uint8_t> start_;
};

// A UTF-8 mark at the start is not text: dropped.
class Utf8Input : public InputFilter {
public:
    bool Filter(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out, std::string *) override
    {
        if (dropper_.decided()) {
            out->insert(out->end(), data, data + n);
            return true;
        }
        dropper_.Skip(data, n, "\xEF\xBB\xBF");
        if (dropper_.decided() || final) {
            const std::vector<uint8_t> rest = dropper_.Release();
            out->insert(out->end(), rest.begin(), rest.end());
        }
        return true;
    }
    uint64_t InputOffset(uint64_t offset) const override { return offset + base_ + dropper_.dropped(); }
    bool StartAt(uint64_t produced, uint64_t offset, uint64_t) override
    {
        dropper_.Decide();
        base_ = offset - produced;
        return true;
    }

private:
    MarkDropper dropper_;
    uint64_t base_ = 0; // input bytes before the reader took over that the plug-in was not given
};

// ASCII: a byte from 0x80 up is not ASCII; -c reads it as "?", //IGNORE
// leaves it out.
class AsciiInput : public InputFilter {
public:
    explicit AsciiInput(Unreadable unreadable) : unreadable_(unreadable) {}
    bool Filter(const uint8_t *data, size_t n, bool, std::vector<uint8_t> *out, std::string *error) override
    {
        for (size_t i = 0; i < n; ++i) {
            if (data[i] >= 0x80) {
                const std::string what = "byte " + HexBytes(data + i, 1) + " is not ASCII";
                if (unreadable_ == Unreadable::Refuse) {
                    refused = {offset_ + i, FaultKind::Malformed, std::string(1, char(data[i]))};
                    *error = what;
                    return false;
                }
                // Counted as every other replacement is.
                if (replaced++ == 0) {
                    firstReplacedOffset = offset_ + i;
                    firstReplacedLine = lines_ + 1;
                    firstReplaced =
                        "line " + std::to_string(lines_ + 1) + ", byte offset " + std::to_string(offset_ + i) + ": " + what;
                }
                if (unreadable_ == Unreadable::Replace) {
                    out->push_back('?');
                    ++produced_;
                } else if (!dropped_.empty() && dropped_.back().produced == produced_) {
                    dropped_.back().input = offset_ + i + 1; // a run left out
                } else {
                    dropped_.push_back({produced_, offset_ + i + 1});
                }
                continue;
            }
            lines_ += data[i] == '\n';
            out->push_back(data[i]);
            ++produced_;
        }
        offset_ += n;
        return true;
    }
    uint64_t InputOffset(uint64_t offset) const override
    {
        // Past the bytes left out before it: the last of them at or before
        // `offset` says how far the input is ahead.
        uint64_t ahead = 0;
        for (const Dropped &d : dropped_) {
            if (d.produced > offset) {
                break;
            }
            ahead = d.input - d.produced;
        }
        return offset + ahead + base_;
    }
    bool StartAt(uint64_t produced, uint64_t offset, uint64_t line) override
    {
        base_ = offset - produced;
        offset_ = offset;
        lines_ = line - 1;
        return true;
    }
    void Consumed(uint64_t offset) override
    {
        size_t gone = 0;
        while (gone + 1 < dropped_.size() && dropped_[gone + 1].produced <= offset) {
            ++gone;
        }
        dropped_.erase(dropped_.begin(), dropped_.begin() + long(gone));
    }

private:
    struct Dropped {
        uint64_t produced; // the offset in what the filter gave after a byte left out
        uint64_t input;    // the same place in the input
    };
    Unreadable unreadable_;
    std::vector<Dropped> dropped_; // from the last one at or before what is consumed
    uint64_t produced_ = 0;
    uint64_t base_ = 0; // input bytes before the reader took over that the plug-in was not given
    uint64_t offset_ = 0;
    uint64_t lines_ = 0; // line feeds read so far
};

// The machine's UTF-16 to a given byte order, with a mark if asked.
class Utf16Output : public OutputFilter {
public:
    Utf16Output(bool bigEndian, bool mark) : bigEndian_(bigEndian), mark_(mark) {}
    void Filter(const uint8_t *data, size_t n, std::vector<uint8_t> *out) override
    {
        if (mark_) {
            mark_ = false;
            out->push_back(bigEndian_ ? 0xFE : 0xFF);
            out->push_back(bigEndian_ ? 0xFF : 0xFE);
        }
        if (bigEndian_ == MachineIsBigEndian()) {
            out->insert(out->end(), data, data + n);
            return;
        }
        // Pieces hold whole units.
        for (size_t i = 0; i + 1 < n; i += 2) {
            out->push_back(data[i + 1]);
            out->push_back(data[i]);
        }
        if (n % 2 != 0) {
            out->push_back(data[n - 1]);
        }
    }

private:
    bool bigEndian_;
    bool mark_;
};

class Utf8Output : public OutputFilter {
public:
    void Filter(const uint8_t *data, size_t n, std::vector<uint8_t> *out) override
    {
        if (mark_) {
            mark_ = false;
            out->insert(out->end(), {0xEF, 0xBB, 0xBF});
        }
        out->insert(out->end(), data, data + n);
    }

private:
    bool mark_ = true;
};

// Line ends in the plug-in's output: CR LF, CR and LF each become the one
// asked for. A CR at the end of a piece waits for the next.
class LineEndOutput : public OutputFilter {
public:
    LineEndOutput(LineEnd lineEnd, std::unique_ptr<OutputFilter> next) : lineEnd_(lineEnd), next_(std::move(next)) {}

    void Filter(const uint8_t *data, size_t n, std::vector<uint8_t> *out) override
    {
        buffer_.clear();
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = data[i];
            if (carriageReturn_) {
                carriageReturn_ = false;
                End();
                if (b == '\n') {
                    continue;
                }
            }
            if (b == '\r') {
                carriageReturn_ = true;
            } else if (b == '\n') {
                End();
            } else {
                buffer_.push_back(b);
            }
        }
        Pass(out);
    }

    void Finish(std::vector<uint8_t> *out) override
    {
        buffer_.clear();
        if (carriageReturn_) {
            carriageReturn_ = false;
            End();
        }
        Pass(out);
        if (next_) {
            next_->Finish(out);
        }
    }

private:
    void End()
    {
        if (lineEnd_ == LineEnd::Dos || lineEnd_ == LineEnd::Mac) {
            buffer_.push_back('\r');
        }
        if (lineEnd_ == LineEnd::Dos || lineEnd_ == LineEnd::Unix) {
            buffer_.push_back('\n');
        }
    }

    void Pass(std::vector<uint8_t> *out)
    {
        if (next_) {
            next_->Filter(buffer_.data(), buffer_.size(), out);
        } else {
            out->insert(out->end(), buffer_.begin(), buffer_.end());
        }
    }

    LineEnd lineEnd_;
    std::unique_ptr<OutputFilter> next_;
    bool carriageReturn_ = false;
    std::vector<uint8_t> buffer_;
};

std::unique_ptr<OutputFilter> MakeMarkOrWrapperOutput(const ResolvedName &target, const FilterSettings &settings);

} // namespace

Unreadable UnreadableOf(const FilterSettings &settings)
{
    return !settings.replace ? Unreadable::Refuse : settings.leaveOut ? Unreadable::LeaveOut : Unreadable::Replace;
}

bool LineEndsRewritable(const ResolvedName &target)
{
    const uint32_t id = target.row->charSetId;
    const bool ebcdic = id >= QLCS_CHARSET_EBCDIC_037 && id <= QLCS_CHARSET_EBCDIC_875;
    return target.row->layout != Layout::Utf16 && target.row->layout != Layout::Lmbcs && !ebcdic;
}

std::unique_ptr<OutputFilter> MakeOutputFilter(const ResolvedName &target, const FilterSettings &settings)
{
    std::unique_ptr<OutputFilter> filter = MakeMarkOrWrapperOutput(target, settings);
    if (settings.lineEnd != LineEnd::Keep) {
        return std::make_unique<LineEndOutput>(settings.lineEnd, std::move(filter));
    }
    return filter;
}

namespace {

std::unique_ptr<OutputFilter> MakeMarkOrWrapperOutput(const ResolvedName &target, const FilterSettings &settings)
{
    switch (target.wrapper) {
    case Wrapper::Utf16Le: return std::make_unique<Utf16Output>(false, settings.byteOrderMark);
    case Wrapper::Utf16Be: return std::make_unique<Utf16Output>(true, settings.byteOrderMark);
    case Wrapper::Utf16: return std::make_unique<Utf16Output>(MachineIsBigEndian(), true);
    case Wrapper::Iso2022Jp:
    case Wrapper::Iso2022Jp1:
    case Wrapper::Iso2022JpWide: return MakeIso2022JpOutput();
    case Wrapper::Ascii:
    case Wrapper::Icu: // converted through ICU, which frames its own output
    case Wrapper::None: break;
    }
    if (settings.byteOrderMark && target.row->layout == Layout::Utf16) {
        return std::make_unique<Utf16Output>(MachineIsBigEndian(), true);
    }
    if (settings.byteOrderMark && target.row->layout == Layout::Utf8) {
        return std::make_unique<Utf8Output>();
    }
    return nullptr;
}

} // namespace

std::unique_ptr<InputFilter> MakeInputFilter(const ResolvedName &source, const FilterSettings &settings)
{
    switch (source.wrapper) {
    case Wrapper::Utf16Le: return std::make_unique<Utf16Input>(false, false);
    case Wrapper::Utf16Be: return std::make_unique<Utf16Input>(true, false);
    case Wrapper::Utf16: return std::make_unique<Utf16Input>(true, true);
    case Wrapper::Ascii: return std::make_unique<AsciiInput>(UnreadableOf(settings));
    case Wrapper::Iso2022Jp:
    case Wrapper::Iso2022Jp1:
    case Wrapper::Iso2022JpWide: return MakeIso2022JpInput(UnreadableOf(settings));
    case Wrapper::Icu: // converted through ICU, which frames its own input
    case Wrapper::None: break;
    }
    if (source.row->layout == Layout::Utf8) {
        return std::make_unique<Utf8Input>();
    }
    if (source.row->layout == Layout::Utf16) {
        return std::make_unique<Utf16Input>(MachineIsBigEndian(), false); // drops a mark of its own order
    }
    return nullptr;
}

} // namespace qlcs_engine
