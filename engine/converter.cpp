// Converting through the descriptor: "CharSetInit", "MappingNew" and
// host.hpp's conversion, which handles NUL bytes and retries.
#include "converter.h"

namespace qlcs_engine {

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
    return true;
}

bool PairMapping::Convert(const uint8_t *data, size_t n, std::vector<uint8_t> *out)
{
    return mapping_->ConvertAppend(data, n, *out).ok();
}

} // namespace qlcs_engine
