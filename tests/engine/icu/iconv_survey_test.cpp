// Every set converted through ICU against glibc's iconv(3), both ways, on a
// dense sample: a difference that bench/charsets/iconv_survey.md does not
// file (by its place and whose side writes or reads what) fails the set's
// test.
#include "engine/icu/iconv_compare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Loads the survey's ranges into a map once, then runs one parameterized test for each ICU set
// that has a glibc name. The test gives the comparison routines a callback that parses a
// difference from its text and searches the set's ranges for one with the same direction, key
// width and kind that covers the value. Differences with no such range are counted, and a count
// above zero fails the test. The map and the plug-in are function-local statics, built on first
// use and shared by the tests in the process.
struct Filed {
    std::string way; // "write" or "read"
    size_t width;    // of a read's hex key; 0 for a write
    uint64_t first, last;
    std::string kind;
};

// The survey's ranges, set by set.
const std::map<std::string, std::vector<Filed>> &Survey()
{
    static const std::map<std::string, std::vector<Filed>> survey = [] {
        std::map<std::string, std::vector<Filed>> filed;
        std::ifstream file(std::string(QLCS_SOURCE_DIR) + "/bench/charsets/iconv_survey.md");
        // Groups 1, 3, 6 and 7 are the direction, first value, last value and kind; group 2 tells
        // a code point from a byte key. "- write U+00A5..U+00A7 (3): ours only;" matches, while a
        // line of another shape is skipped silently.
        const std::regex line(R"(^- (write|read) (U\+)?([0-9A-F]+)(\.\.(U\+)?([0-9A-F]+))? \(\d+\): ([a-z, ]+);)");
        std::string text, set;
        while (std::getline(file, text)) {
            // A heading's remaining text is the map key, so it must equal the set's name exactly.
            if (text.rfind("## ", 0) == 0) {
                set = text.substr(3);
                continue;
            }
            std::smatch m;
            if (!set.empty() && std::regex_search(text, m, line)) {
                const std::string first = m[3];
                const std::string last = m[6].matched ? std::string(m[6]) : first;
                filed[set].push_back({m[1], m[2].matched ? 0 : first.size(), std::stoull(first, nullptr, 16),
                                      std::stoull(last, nullptr, 16), m[7]});
            }
        }
        return filed;
    }();
    return survey;
}

qlcs_host::Plugin &SharedPlugin()
{
    static qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin;
}

class AgainstIconv : public testing::TestWithParam<size_t> {};

TEST_P(AgainstIconv, EveryDifferenceIsFiled)
{
    const qlcs_engine::icu_sets::IcuSet &set = qlcs_engine::icu_sets::kIcuSets[GetParam()];
    // A file that cannot be opened also leaves the map empty, so this stops before every
    // difference is reported as unfiled.
    ASSERT_FALSE(Survey().empty()) << "bench/charsets/iconv_survey.md holds no ranges";
    const auto found = Survey().find(set.name);
    static const std::vector<Filed> kNone;
    const std::vector<Filed> &filed = found == Survey().end() ? kNone : found->second;
    const std::regex difference(R"(^(write|read) (U\+)?([0-9A-F]+): ours (\S+), iconv (\S+)$)");
    size_t unfiled = 0;
    const iconv_compare::Report check = [&](const std::string &text) {
        std::smatch m;
        // A failed ASSERT returns from this callback only, not from the test body.
        ASSERT_TRUE(std::regex_match(text, m, difference)) << text;
        const std::string ours = m[4], theirs = m[5];
        const std::string kind = ours == "-" ? "iconv only" : theirs == "-" ? "ours only" : "both, differently";
        // Keys 41 and 0041 have the same value, so the digit count keeps a one-byte read apart
        // from a two-byte one.
        const size_t width = m[2].matched ? 0 : std::string(m[3]).size();
        const uint64_t value = std::stoull(m[3], nullptr, 16);
        for (const Filed &f : filed) {
            if (f.way == std::string(m[1]) && f.width == width && f.kind == kind && f.first <= value && value <= f.last) {
                return;
            }
        }
        // Messages stop after 20, but counting goes on for the final check.
        if (++unfiled <= 20) {
            ADD_FAILURE() << set.name << ": not in bench/charsets/iconv_survey.md: " << text;
        }
    };
    // Sampled (bench/charsets/iconv_survey.py compares everything): every
    // code point below U+3400 and one block of 256 in 16 above it, every
    // single byte and one longer sequence in 5.
    iconv_compare::CompareWriting(SharedPlugin(), set, check, 16);
    if (iconv_compare::Stateless(set)) {
        iconv_compare::CompareReading(SharedPlugin(), set, check, 5);
    }
    EXPECT_EQ(unfiled, 0u) << set.name << ": differences not filed (run bench/charsets/iconv_survey.py)";
}

std::vector<size_t> ComparedSets()
{
    std::vector<size_t> sets;
    for (size_t i = 0; i < qlcs_engine::icu_sets::kIcuSetCount; ++i) {
        if (qlcs_engine::icu_sets::kIcuSets[i].glibcName[0] != '\0') {
            sets.push_back(i);
        }
    }
    return sets;
}

INSTANTIATE_TEST_SUITE_P(Sets, AgainstIconv, testing::ValuesIn(ComparedSets()),
                         [](const testing::TestParamInfo<size_t> &info) {
                             // GoogleTest accepts only letters, digits and underscores here:
                             // ISO-8859-15 becomes ISO_8859_15.
                             std::string name = qlcs_engine::icu_sets::kIcuSets[info.param].name;
                             for (char &c : name) {
                                 c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
