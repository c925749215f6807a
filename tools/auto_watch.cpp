// The -f auto watch: where the text after an ASCII start names its source.
#include "auto_watch.h"

#include <qlcs/charsets.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace qlconv {

namespace {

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
    AutoWatch(DetectFn detect, const std::string &name, qlcs_engine::Converter *converter, Output *output,
              AutoSwitched switched)
        : detect_(detect), name_(name), converter_(converter), output_(output), switched_(std::move(switched))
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
        // The converter itself reads on as the new source, where the engine
        // lets it take over (not UTF-16, nor into output written in one piece).
        if (named && converter_->SwitchSource(later.encoding.name().c_str())) {
            switched_(later.encoding.name());
            return true;
        }
        const std::string why = named ? converter_->error() : std::string();
        // The ASCII before it is written, as before any fault.
        if (!Finish(data, start, error)) {
            return false;
        }
        *error = name_ + ": byte offset " + std::to_string(at) + ": " +
                 (!named ? "cannot tell the encoding of the text from here on (bytes " +
                               qlcs_engine::HexBytes(data + start, std::min<size_t>(n - start, 8)) + ")"
                         : "the text from here on reads as " + later.encoding.name() + " (" + why + ")") +
                 ", though all before it is ASCII; name the source with -f";
        return false;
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
    bool Finish(const uint8_t *data, size_t n, std::string *error)
    {
        std::vector<uint8_t> room(size_t(1) << 16);
        size_t taken = 0;
        for (;;) {
            const qlcs_engine::Result result =
                converter_->Feed(data + taken, n - taken, room.data(), room.size(), true);
            taken += result.consumed;
            if (!output_->Write(room.data(), result.written, error)) {
                return false;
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
        return true;
    }

    DetectFn detect_;
    std::string name_;
    qlcs_engine::Converter *converter_; // the one the block loop feeds
    Output *output_;
    AutoSwitched switched_;
    bool done_ = false;
};

} // namespace

std::unique_ptr<BlockWatch> MakeAutoWatch(DetectFn detect, const std::string &name, qlcs_engine::Converter *converter,
                                          Output *output, AutoSwitched switched)
{
    return std::make_unique<AutoWatch>(detect, name, converter, output, std::move(switched));
}

} // namespace qlconv
