// Converting through the descriptor: "CharSetInit", "MappingNew",
// "MapExpFactor" and "MapString" with qlconv's own output buffer.
#include "converter.h"

#include <string.h>

namespace qlcs_engine {

namespace {

// Room for the terminators and the odd byte that the converters may add.
constexpr size_t kSlack = 16;
// "MapString" counts in 32 bits; blocks stay far below this.
constexpr size_t kLargestBuffer = 0x7FFFFFFFu;

} // namespace

std::string ServicesCandidates(const std::string &baseDir)
{
    return baseDir + "../_dive26/filters/qlutil.so, " + baseDir +
           "../filters/qlutil.so and qlutil.so on the loader's search path";
}

bool PairMapping::Open(const qlcs_host::Functions &functions, const CharSetName &source, const CharSetName &target,
                     const std::string &baseDir, std::string *error)
{
    mapping_.reset();
    charSet_.reset();
    source_ = &source;
    target_ = &target;
    path_ = PathOf(source, target);

    // Only a known name reaches here, so a failure means the services could
    // not be loaded (or there was no memory).
    charSet_ = std::make_unique<qlcs_host::CharSet>(functions, source.name, baseDir.c_str());
    if (!charSet_->ok()) {
        *error = std::string("cannot open ") + source.name + ": the conversion services could not be loaded (tried " +
                 ServicesCandidates(baseDir) + ")";
        charSet_.reset();
        return false;
    }
    mapping_ = std::make_unique<qlcs_host::Mapping>(*charSet_, target.name);
    if (!mapping_->ok()) {
        *error = std::string("cannot map ") + source.name + " to " + target.name +
                 ": the conversion services could not be loaded (tried " + ServicesCandidates(baseDir) + ")";
        mapping_.reset();
        charSet_.reset();
        return false;
    }
    expansion_ = mapping_->ExpansionFactor();
    if (expansion_ == 0) {
        expansion_ = 1;
    }
    return true;
}

bool PairMapping::Convert(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    if (path_ != MapPath::EucToSjis) {
        return ConvertString(data, n, out);
    }
    // That converter ends at the first NUL of its input: hand it the pieces
    // between NUL bytes and write each NUL through.
    while (n != 0) {
        const auto *nul = static_cast<const uint8_t *>(memchr(data, 0, n));
        const size_t piece = nul != nullptr ? size_t(nul - data) : n;
        if (!ConvertString(data, piece, out)) {
            return false;
        }
        if (nul == nullptr) {
            break;
        }
        out->push_back(0);
        data += piece + 1;
        n -= piece + 1;
    }
    return true;
}

bool PairMapping::ConvertString(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    if (n == 0) {
        return true;
    }
    size_t capacity = n * expansion_ + kSlack;
    for (;;) {
        if (capacity > kLargestBuffer || n > kLargestBuffer) {
            return false;
        }
        if (buffer_.size() < capacity) {
            buffer_.resize(capacity);
        }
        _CSetMapOut result;
        memset(&result, 0, sizeof result);
        const short status =
            mapping_->Map(data, uint32_t(n), buffer_.data(), uint32_t(capacity), result);
        if (status == QLCS_FAILED) {
            return false;
        }
        size_t produced = result.length;
        if (status == QLCS_CUT_SHORT) {
            if (path_ == MapPath::Services && result.length <= capacity) {
                return false; // the services failed and the output is a "~" fill
            }
            // Cut short: make room for the whole output and convert again.
            const size_t wanted = path_ == MapPath::Services ? size_t(result.length) + kSlack : 0;
            capacity = wanted > capacity * 2 ? wanted : capacity * 2;
            continue;
        }
        if (path_ == MapPath::SjisToEuc && produced != 0) {
            --produced; // that converter counts its terminator
        }
        if (produced > capacity) {
            return false;
        }
        out->insert(out->end(), buffer_.data(), buffer_.data() + produced);
        return true;
    }
}

} // namespace qlcs_engine
