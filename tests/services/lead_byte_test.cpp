// IsLeadByte: exactly the bytes that begin a multibyte character of a set.
#include "services/services_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace services_test {
namespace {

struct ByteRange {
    unsigned first;
    unsigned last;
};

struct LeadBytesCase {
    const char *name;
    uint32_t id;
    uint32_t lmbcsGroup;
    std::initializer_list<ByteRange> leads;
};

// LMBCS: the group bytes (0x01-0x06, 0x08, 0x0B, 0x0F-0x14) begin a character
// in every optimisation group; a double-byte group adds its set's lead bytes.
const LeadBytesCase kCases[] = {
    {"ShiftJis", 1, 0, {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"EucJp", 66, 0, {{0x8E, 0x8F}, {0xA1, 0xFE}}},
    {"Gbk", 2, 0, {{0x81, 0xFE}}},
    {"Big5", 3, 0, {{0x81, 0xFE}}},
    {"KsC", 4, 0, {{0x81, 0xFE}}},
    {"LmbcsGroup1", 50, 28, {{0x01, 0x06}, {0x08, 0x08}, {0x0B, 0x0B}, {0x0F, 0x14}}},
    {"LmbcsGroup16", 50, 1, {{0x01, 0x06}, {0x08, 0x08}, {0x0B, 0x0B}, {0x0F, 0x14}, {0x81, 0x9F}, {0xE0, 0xFC}}},
    {"LmbcsGroup17", 50, 4, {{0x01, 0x06}, {0x08, 0x08}, {0x0B, 0x0B}, {0x0F, 0x14}, {0x81, 0xFE}}},
    {"LmbcsUnicodeGroupAsGroup1", 50, 51, {{0x01, 0x06}, {0x08, 0x08}, {0x0B, 0x0B}, {0x0F, 0x14}}},
    {"JisX0212", 65, 0, {{0x21, 0x7E}}},
    {"Utf16", 51, 0, {{0x00, 0xFF}}},
    {"Cp1252", 7, 0, {}},
    {"Koi8R", 73, 0, {}},
    {"Ebcdic037", 46, 0, {}},
    {"UnknownId", 23, 0, {}},
};

class LeadBytes : public ::testing::TestWithParam<LeadBytesCase> {};

TEST_P(LeadBytes, ExactlyTheLeadBytesOfTheSet)
{
    const LeadBytesCase &c = GetParam();
    Services services;
    ASSERT_NE(services.get(), nullptr);
    services.Select(c.id, c.lmbcsGroup);
    std::string mismatches;
    for (unsigned byte = 0; byte < 256; ++byte) {
        bool expected = false;
        for (const ByteRange &range : c.leads)
            expected = expected || (byte >= range.first && byte <= range.last);
        if (services.IsLead(byte, c.id) != expected) {
            // Appended in two steps: GCC 12 at -O3 warns falsely (-Wrestrict)
            // on " " + std::to_string(byte).
            mismatches += ' ';
            mismatches += std::to_string(byte);
        }
    }
    EXPECT_EQ(mismatches, "");
    EXPECT_FALSE(services.IsLead(0x181, c.id)) << "a value above 255 is no byte";
}

INSTANTIATE_TEST_SUITE_P(Sets, LeadBytes, ::testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LeadBytesCase> &info) { return info.param.name; });

// The test is a property of the set, not of the object's selected target.
TEST(LeadBytesAcrossObjects, DoNotDependOnTheSelectedTarget)
{
    Services utf8Target, sjisTarget;
    utf8Target.Select(53);
    sjisTarget.Select(1);
    for (unsigned byte : {0x41u, 0x82u, 0xA4u, 0xE0u, 0xFDu}) {
        EXPECT_EQ(utf8Target.IsLead(byte, 1), sjisTarget.IsLead(byte, 1)) << byte;
        EXPECT_EQ(utf8Target.IsLead(byte, 66), sjisTarget.IsLead(byte, 66)) << byte;
    }
}

} // namespace
} // namespace services_test
