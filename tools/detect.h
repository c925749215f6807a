// qlconv: what encoding a text is in, or "undecided" rather than a wrong
// guess; the engine's detector (include/qlcs/detect.hpp) on the loaded
// plug-in's own tables decides.
#ifndef QLCONV_DETECT_H
#define QLCONV_DETECT_H

#include <qlcs/detect.hpp>

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace qlconv {

// A detected encoding: a name -f accepts, or none when undecided.
class Encoding {
public:
    static const Encoding Undecided;
    static const Encoding Ascii;
    static const Encoding Utf8;

    explicit Encoding(std::string name = std::string()) : name_(std::move(name)) {}
    bool operator==(const Encoding &other) const { return name_ == other.name_; }
    bool operator!=(const Encoding &other) const { return name_ != other.name_; }
    const std::string &name() const { return name_; }

private:
    std::string name_;
};

struct Detection {
    Encoding encoding;
    bool byteOrderMark;   // the text begins with one
    std::string evidence; // why, in a few words
    std::vector<qlcs_engine::Candidate> candidates; // the sets tried, each with its verdict
};

// The detector of the loaded plug-in, made at the first call; never null
// once the plug-in has loaded.
using DetectFn = const qlcs_engine::Detector *;
DetectFn FindDetector(const qlcs_host::Plugin &plugin);

// data[0, n) is the start of a text, or all of it when `complete`.
Detection Detect(const uint8_t *data, size_t n, bool complete, DetectFn detector);

// The name --detect prints; -f accepts each but "undecided".
const char *EncodingName(const Encoding &encoding);

} // namespace qlconv

#endif // QLCONV_DETECT_H
