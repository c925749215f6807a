// ISO-2022-JP around the plug-in's EUC-JP. The escapes designate ASCII
// (ESC ( B), JIS X 0201 Roman (ESC ( J: ASCII but for ¥ at 0x5C and ‾ at
// 0x7E, which EUC-JP lacks and which travel as PairMapping's Roman bytes),
// JIS X 0201 katakana (ESC ( I), JIS X 0208 (ESC $ B, ESC $ @) and JIS X
// 0212 (ESC $ ( D); the double-byte sets take pairs of 0x21-0x7E. ESC & @,
// which announces the 1990 edition of JIS X 0208, is read and changes
// nothing.
#include "char_walk.h"
#include "converter.h"
#include "filters.h"
#include "byterules/steppers.h"

#include <string.h>

#include <deque>

namespace qlcs_engine {

namespace {

enum class Mode : uint8_t { Ascii, Roman, Kana, Jis0208, Jis0212 };

Mode ModeOf(Iso2022JpStepper::Set set)
{
    switch (set) {
    case Iso2022JpStepper::Set::Ascii: return Mode::Ascii;
    case Iso2022JpStepper::Set::Roman: return Mode::Roman;
    case Iso2022JpStepper::Set::Katakana: return Mode::Kana;
    case Iso2022JpStepper::Set::Jis0208: return Mode::Jis0208;
    case Iso2022JpStepper::Set::Jis0212: break;
    }
    return Mode::Jis0212;
}

Iso2022JpStepper::Set SetOf(Mode mode)
{
    switch (mode) {
    case Mode::Ascii: return Iso2022JpStepper::Set::Ascii;
    case Mode::Roman: return Iso2022JpStepper::Set::Roman;
    case Mode::Kana: return Iso2022JpStepper::Set::Katakana;
    case Mode::Jis0208: return Iso2022JpStepper::Set::Jis0208;
    case Mode::Jis0212: break;
    }
    return Iso2022JpStepper::Set::Jis0212;
}

// Bytes in, bytes out per character in each mode.
unsigned InBytes(Mode mode) { return mode == Mode::Jis0208 || mode == Mode::Jis0212 ? 2 : 1; }
unsigned OutBytes(Mode mode) { return mode == Mode::Ascii || mode == Mode::Roman ? 1 : mode == Mode::Jis0212 ? 3 : 2; }

class Iso2022JpInput : public InputFilter {
public:
    explicit Iso2022JpInput(Unreadable unreadable) : unreadable_(unreadable) { segments_.push_back({0, 0, Mode::Ascii}); }

    bool Filter(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out, std::string *error) override
    {
        held_.insert(held_.end(), data, data + n);
        size_t i = 0;
        while (i < held_.size()) {
            const size_t left = held_.size() - i;
            const uint8_t b = held_[i];
            Iso2022JpStepper::Set after = SetOf(mode_);
            const Step step = Iso2022JpStepper{SetOf(mode_)}.At(held_.data() + i, left, &after);
            if (step.kind == StepKind::CutOff && !final) {
                break; // the rest of the escape or of the character is still to come
            }
            if (step.kind != StepKind::Whole) {
                if (!Bad(i, step.length, step.kind == StepKind::CutOff, out, error)) {
                    return false;
                }
                i += step.length;
                continue;
            }
            if (b == Iso2022JpStepper::kEscape) {
                i += step.length;
                offset_ += step.length;
                mode_ = ModeOf(after);
                segments_.push_back({produced_, offset_, mode_});
                continue;
            }
            if (b == 0x0A || b == 0x0D) {
                // A line end inside a double-byte run is taken as ASCII, as
                // mail often has it; the run goes on after it.
                const Mode mode = mode_;
                Switch(Mode::Ascii);
                Put(b, out);
                lines_ += b == 0x0A;
                Switch(mode);
                ++i;
                continue;
            }
            if (mode_ == Mode::Roman && (b == 0x5C || b == 0x7E)) {
                Put(b == 0x5C ? PairMapping::kRomanYen : PairMapping::kRomanOverline, out);
                ++i;
                continue;
            }
            if (mode_ == Mode::Ascii || mode_ == Mode::Roman) {
                Put(b, out);
                ++i;
                continue;
            }
            if (mode_ == Mode::Kana) {
                out->push_back(0x8E);
                out->push_back(uint8_t(b | 0x80));
                produced_ += 2;
                ++offset_;
                ++i;
                continue;
            }
            const uint8_t c = held_[i + 1];
            if (mode_ == Mode::Jis0212) {
                out->push_back(0x8F);
                produced_ += 1;
            }
            out->push_back(uint8_t(b | 0x80));
            out->push_back(uint8_t(c | 0x80));
            produced_ += 2;
            offset_ += 2;
            i += 2;
        }
        held_.erase(held_.begin(), held_.begin() + long(i));
        return true;
    }

    uint64_t InputOffset(uint64_t offset) const override
    {
        const Segment *segment = &segments_.front();
        for (const Segment &s : segments_) {
            if (s.produced > offset) {
                break;
            }
            segment = &s;
        }
        const uint64_t characters = (offset - segment->produced) / OutBytes(segment->mode);
        const uint64_t within = (offset - segment->produced) % OutBytes(segment->mode);
        return segment->input + characters * InBytes(segment->mode) + (within != 0 ? 1 : 0);
    }

    bool StartAt(uint64_t produced, uint64_t offset, uint64_t line) override
    {
        produced_ = produced;
        offset_ = offset;
        lines_ = line - 1;
        segments_.assign(1, {produced, offset, Mode::Ascii});
        return true;
    }

    const char *BytesNote() const override { return " (the bytes as read into EUC-JP)"; }

    void Consumed(uint64_t offset) override
    {
        while (segments_.size() > 1 && segments_[1].produced <= offset) {
            segments_.pop_front();
        }
    }

private:
    struct Segment {
        uint64_t produced; // offset in the EUC-JP text where the mode starts
        uint64_t input;    // the same place in the input
        Mode mode;
    };

    // An escape at s[0, n): true with its length and mode; false with
    // length 0 when it may still be completed, else the bytes to reject.
    void Switch(Mode mode)
    {
        if (mode != mode_) {
            mode_ = mode;
            segments_.push_back({produced_, offset_, mode_});
        }
    }

    void Put(uint8_t b, std::vector<uint8_t> *out)
    {
        out->push_back(b);
        ++produced_;
        ++offset_;
    }

    bool Bad(size_t i, size_t length, bool cutOff, std::vector<uint8_t> *out, std::string *error)
    {
        const std::string what = (length == 1 ? "byte " : "bytes ") + HexBytes(held_.data() + i, length) +
                                 (length == 1 ? " is" : " are") +
                                 (cutOff ? " a character cut off at the end of the input" : " not valid ISO-2022-JP");
        if (unreadable_ == Unreadable::Refuse) {
            refused = {offset_, cutOff ? FaultKind::CutOff : FaultKind::Malformed,
                       std::string(reinterpret_cast<const char *>(held_.data() + i), length)};
            *error = what;
            return false;
        }
        if (replaced++ == 0) {
            firstReplacedOffset = offset_;
            firstReplacedLine = lines_ + 1;
            firstReplaced = "line " + std::to_string(lines_ + 1) + ", byte offset " + std::to_string(offset_) + ": " + what;
        }
        if (unreadable_ == Unreadable::LeaveOut) {
            // Nothing written: what follows maps to the input after them.
            offset_ += length;
            if (segments_.back().produced == produced_) {
                segments_.back().input = offset_;
            } else {
                segments_.push_back({produced_, offset_, mode_});
            }
            return true;
        }
        const Mode mode = mode_;
        Switch(Mode::Ascii);
        Put('?', out);
        offset_ += length - 1;
        Switch(mode);
        return true;
    }

    Unreadable unreadable_;
    Mode mode_ = Mode::Ascii;
    uint64_t produced_ = 0;
    uint64_t offset_ = 0;
    uint64_t lines_ = 0; // line feeds read so far
    std::vector<uint8_t> held_;
    std::deque<Segment> segments_;
};

class Iso2022JpOutput : public OutputFilter {
public:
    void Filter(const uint8_t *data, size_t n, std::vector<uint8_t> *out) override
    {
        held_.insert(held_.end(), data, data + n);
        size_t i = 0;
        while (i < held_.size()) {
            const uint8_t b = held_[i];
            const size_t left = held_.size() - i;
            if (PairMapping::IsRoman(b)) {
                Switch(Mode::Roman, out);
                out->push_back(b == PairMapping::kRomanYen ? 0x5C : 0x7E);
                ++i;
            } else if (b < 0x80) {
                // Roman's other graphic characters are ASCII's: a run of
                // them stays in Roman; a space or a control character, and
                // "\" and "~" themselves, go back to ASCII, so that lines end
                // in ASCII.
                const bool roman = mode_ == Mode::Roman && b > 0x20 && b < 0x7F && b != 0x5C && b != 0x7E;
                if (!roman) {
                    Switch(Mode::Ascii, out);
                }
                out->push_back(b);
                ++i;
            } else if (b == 0x8E) {
                if (left < 2) break;
                Switch(Mode::Kana, out);
                out->push_back(uint8_t(held_[i + 1] & 0x7F));
                i += 2;
            } else if (b == 0x8F) {
                if (left < 3) break;
                Switch(Mode::Jis0212, out);
                out->push_back(uint8_t(held_[i + 1] & 0x7F));
                out->push_back(uint8_t(held_[i + 2] & 0x7F));
                i += 3;
            } else {
                if (left < 2) break;
                Switch(Mode::Jis0208, out);
                out->push_back(uint8_t(b & 0x7F));
                out->push_back(uint8_t(held_[i + 1] & 0x7F));
                i += 2;
            }
        }
        held_.erase(held_.begin(), held_.begin() + long(i));
    }

    void Finish(std::vector<uint8_t> *out) override
    {
        out->insert(out->end(), held_.begin(), held_.end());
        held_.clear();
        Switch(Mode::Ascii, out);
    }

private:
    void Switch(Mode mode, std::vector<uint8_t> *out)
    {
        if (mode == mode_) {
            return;
        }
        static const char *const kEscapes[] = {"\x1B(B", "\x1B(J", "\x1B(I", "\x1B$B", "\x1B$(D"};
        const char *escape = kEscapes[int(mode)];
        out->insert(out->end(), escape, escape + strlen(escape));
        mode_ = mode;
    }

    Mode mode_ = Mode::Ascii;
    std::vector<uint8_t> held_;
};

} // namespace

std::unique_ptr<InputFilter> MakeIso2022JpInput(Unreadable unreadable)
{
    return std::make_unique<Iso2022JpInput>(unreadable);
}
std::unique_ptr<OutputFilter> MakeIso2022JpOutput() { return std::make_unique<Iso2022JpOutput>(); }

} // namespace qlcs_engine
