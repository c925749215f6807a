// Our services against Python's codecs: sample texts that the committed
// script fixtures/make_python_codecs.py encoded with Python, converted into
// the set and back by us (only read back where the fixture says why).
#include "services/services_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace services_test {
namespace {

Bytes FromHex(const std::string &hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(PythonCodecs, SamplesAgreeBothWays)
{
    std::ifstream fixture(QLCS_SOURCE_DIR "/tests/services/fixtures/python_codecs.tsv");
    ASSERT_TRUE(fixture.good());
    int rows = 0;
    for (std::string line; std::getline(fixture, line);) {
        std::istringstream fields(line);
        uint32_t id = 0;
        std::string codec, utf8Hex, encodedHex, compared;
        ASSERT_TRUE(fields >> id >> codec >> utf8Hex >> encodedHex >> compared) << line;
        SCOPED_TRACE(testing::Message() << codec << " (CharSetId " << id << ")");
        const Bytes utf8 = FromHex(utf8Hex), encoded = FromHex(encodedHex);
        Services into, back;
        into.Select(id);
        back.Select(53);
        int status = 0;
        if (compared == "both") {
            EXPECT_EQ(into.Convert(53, utf8, &status), encoded);
            EXPECT_NE(status, 0);
        }
        EXPECT_EQ(back.Convert(id, encoded, &status), utf8);
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

} // namespace
} // namespace services_test
