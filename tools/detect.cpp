/*
 * Keeps one engine detector for the whole process and turns its answers into qlconv's own
 * Detection, in which an empty encoding name stands for undecided.
 */
#include "detect.h"

#include <memory>

namespace qlconv {

const Encoding Encoding::Undecided;
const Encoding Encoding::Ascii("ASCII");
const Encoding Encoding::Utf8("UTF-8");

DetectFn FindDetector(const qlcs_host::Plugin &plugin)
{
    static std::unique_ptr<qlcs_engine::Detector> detector;
    // Until a plug-in is ok nothing is kept, so a later call tries again.
    if (!detector && plugin.ok()) {
        detector = std::make_unique<qlcs_engine::Detector>(plugin);
    }
    return detector.get();
}

Detection Detect(const uint8_t *data, size_t n, bool complete, DetectFn detector)
{
    const qlcs_engine::Detection found = detector->Detect(data, n, complete);
    return {Encoding(found.name), found.byteOrderMark, found.evidence, found.candidates};
}

const char *EncodingName(const Encoding &encoding)
{
    return encoding.name().empty() ? "undecided" : encoding.name().c_str();
}

} // namespace qlconv
