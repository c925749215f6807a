// ISO-2022-JP around the plug-in's EUC-JP. The escapes designate ASCII
// (ESC ( B), JIS X 0201 Roman (ESC ( J, read as ASCII, as EUC-JP has no
// other), JIS X 0201 katakana (ESC ( I), JIS X 0208 (ESC $ B, ESC $ @) and
// JIS X 0212 (ESC $ ( D); the double-byte sets take pairs of 0x21-0x7E.
// ESC & @, which announces the 1990 edition of JIS X 0208, is read and
// changes nothing.
#include "char_walk.h"
#include "filters.h"

#include <string.h>

#include <deque>

namespace qlcs_engine {

namespace {

enum class Mode : uint8_t { Ascii, Kana, Jis0208, Jis0212 };

// Bytes in, bytes out per character in each mode.
unsigned InBytes(Mode mode) { return mode == Mode::Jis0208 || mode == Mode::Jis0212 ? 2 : 1; }
unsigned OutBytes(Mode mode) { return mode == Mode::Ascii ? 1 : mode == Mode::Jis0212 ? 3 : 2; }

class Iso2022JpInput : public InputFilter {
public:
    explicit Iso2022JpInput(bool replace) : replace_(replace) { segments_.push_back({0, 0, Mode::Ascii}); }

    bool Filter(const uint8_t *data, size_t n, bool final, std::vector<uint8_t> *out, std::string *error) override
    {
        held_.insert(held_.end(), data, data + n);
        size_t i = 0;
        while (i < held_.size()) {
            const size_t left = held_.size() - i;
            const uint8_t b = held_[i];
            if (b == 0x1B) {
                size_t length = 0;
                Mode mode = mode_;
                if (!Escape(held_.data() + i, left, &length, &mode)) {
                    if (length == 0 && !final) {
                        break; // the rest of the escape is still to come
                    }
                    if (!Bad(i, length == 0 ? left : length, out, error)) {
                        return false;
                    }
                    i += length == 0 ? left : length;
                    continue;
                }
                i += length;
                offset_ += length;
                mode_ = mode;
                segments_.push_back({produced_, offset_, mode_});
                continue;
            }
            if (b >= 0x80 || (mode_ != Mode::Ascii && b < 0x21 && b != 0x0A && b != 0x0D)) {
                if (!Bad(i, 1, out, error)) {
                    return false;
                }
                ++i;
                continue;
            }
            if (b == 0x0A || b == 0x0D) {
                // A line end inside a double-byte run is taken as ASCII, as
                // mail often has it; the run goes on after it.
                const Mode mode = mode_;
                Switch(Mode::Ascii);
                Put(b, out);
                Switch(mode);
                ++i;
                continue;
            }
            if (mode_ == Mode::Ascii) {
                Put(b, out);
                ++i;
                continue;
            }
            if (mode_ == Mode::Kana) {
                if (b > 0x5F) {
                    if (!Bad(i, 1, out, error)) {
                        return false;
                    }
                    ++i;
                    continue;
                }
                out->push_back(0x8E);
                out->push_back(uint8_t(b | 0x80));
                produced_ += 2;
                ++offset_;
                ++i;
                continue;
            }
            if (left < 2) {
                if (!final) {
                    break;
                }
                if (!Bad(i, 1, out, error)) {
                    return false;
                }
                ++i;
                continue;
            }
            const uint8_t c = held_[i + 1];
            if (b == 0x7F || c < 0x21 || c > 0x7E) {
                if (!Bad(i, 1, out, error)) {
                    return false;
                }
                ++i;
                continue;
            }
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
    static bool Escape(const uint8_t *s, size_t n, size_t *length, Mode *mode)
    {
        const auto at = [&](size_t k) { return k < n ? int(s[k]) : -1; };
        if (at(1) == '$' && (at(2) == 'B' || at(2) == '@')) {
            *length = 3;
            *mode = Mode::Jis0208;
            return true;
        }
        if (at(1) == '$' && at(2) == '(' && at(3) == 'D') {
            *length = 4;
            *mode = Mode::Jis0212;
            return true;
        }
        if (at(1) == '(' && (at(2) == 'B' || at(2) == 'J')) {
            *length = 3;
            *mode = Mode::Ascii;
            return true;
        }
        if (at(1) == '(' && at(2) == 'I') {
            *length = 3;
            *mode = Mode::Kana;
            return true;
        }
        if (at(1) == '&' && at(2) == '@') {
            *length = 3; // announces JIS X 0208's 1990 edition; the set stays as it is
            return true;
        }
        const bool couldGrow = (n == 1) || (n == 2 && (at(1) == '$' || at(1) == '(' || at(1) == '&')) ||
                               (n == 3 && at(1) == '$' && at(2) == '(');
        *length = couldGrow ? 0 : 1;
        return false;
    }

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

    bool Bad(size_t i, size_t length, std::vector<uint8_t> *out, std::string *error)
    {
        const std::string what = "byte offset " + std::to_string(offset_) + (length == 1 ? ": byte " : ": bytes ") +
                                 HexBytes(held_.data() + i, length) + (length == 1 ? " is" : " are") +
                                 " not valid ISO-2022-JP";
        if (!replace_) {
            *error = what;
            return false;
        }
        if (replaced++ == 0) {
            firstReplaced = what;
        }
        const Mode mode = mode_;
        Switch(Mode::Ascii);
        Put('?', out);
        offset_ += length - 1;
        Switch(mode);
        return true;
    }

    bool replace_;
    Mode mode_ = Mode::Ascii;
    uint64_t produced_ = 0;
    uint64_t offset_ = 0;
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
            if (b < 0x80) {
                Switch(Mode::Ascii, out);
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
        static const char *const kEscapes[] = {"\x1B(B", "\x1B(I", "\x1B$B", "\x1B$(D"};
        const char *escape = kEscapes[int(mode)];
        out->insert(out->end(), escape, escape + strlen(escape));
        mode_ = mode;
    }

    Mode mode_ = Mode::Ascii;
    std::vector<uint8_t> held_;
};

} // namespace

std::unique_ptr<InputFilter> MakeIso2022JpInput(bool replace) { return std::make_unique<Iso2022JpInput>(replace); }
std::unique_ptr<OutputFilter> MakeIso2022JpOutput() { return std::make_unique<Iso2022JpOutput>(); }

} // namespace qlcs_engine
