// glibc's iconv(3) as the peer of the differential tests.
#ifndef QLCS_TESTS_ICONV_PEER_H
#define QLCS_TESTS_ICONV_PEER_H

#include <iconv.h>

#include <optional>
#include <vector>

namespace services_test {

// Converts all of input and flushes the converter (glibc holds back Hebrew
// and Vietnamese base letters until it knows no combining mark follows).
// Nothing when glibc knows neither set or rejects any of the input.
inline std::optional<std::vector<unsigned char>> IconvConvert(const char *from, const char *to,
                                                              const std::vector<unsigned char> &input)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::vector<unsigned char> output(input.size() * 4 + 16);
    char *in = reinterpret_cast<char *>(const_cast<unsigned char *>(input.data()));
    size_t inLeft = input.size();
    char *out = reinterpret_cast<char *>(output.data());
    size_t outLeft = output.size();
    bool ok = iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
              iconv(cd, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    output.resize(output.size() - outLeft);
    return output;
}

} // namespace services_test

#endif
