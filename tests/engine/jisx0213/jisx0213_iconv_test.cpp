// EUC-JIS-2004, Shift_JIS-2004 and ISO-2022-JP-2004 against glibc's
// iconv(3) (ISO-2022-JP-3 for the last) both ways: a
// difference that bench/charsets/jisx0213_survey.md does not file (by its
// place and whose side writes or reads what) fails the set's test.
#include "engine/jisx0213/jisx0213_compare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

qlcs_host::Plugin &SharedPlugin()
{
    static qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    return plugin;
}

struct Filed {
    std::string way, first, last, kind;
};

// The survey's ranges of one set: "- write U+2985..U+2986 (2): ours only; ...".
std::vector<Filed> Survey(const std::string &set)
{
    std::vector<Filed> filed;
    std::ifstream file(std::string(QLCS_SOURCE_DIR) + "/bench/charsets/jisx0213_survey.md");
    const std::regex line(R"(^- (write|read) ([0-9A-FU+]+)(\.\.([0-9A-FU+]+))? \(\d+\): ([a-z, ]+);)");
    std::string text, heading;
    while (std::getline(file, text)) {
        if (text.rfind("## ", 0) == 0) {
            heading = text.substr(3);
            continue;
        }
        std::smatch m;
        if (heading == set && std::regex_search(text, m, line)) {
            filed.push_back({m[1], m[2], m[4].matched ? std::string(m[4]) : std::string(m[2]), m[5]});
        }
    }
    return filed;
}

// A key's place for the ranges: code points by value, bytes by their hex.
bool Within(const std::string &key, const Filed &f)
{
    if (key.size() != f.first.size() && key.rfind("U+", 0) != 0) {
        return false;
    }
    const auto value = [](const std::string &k) {
        return k.rfind("U+", 0) == 0 && k.find('+', 2) == std::string::npos ? std::stoull(k.substr(2), nullptr, 16)
                                                                            : std::stoull(k, nullptr, 16);
    };
    if (key.find("+U+") != std::string::npos || f.first.find("+U+") != std::string::npos) {
        return key == f.first;
    }
    return key.rfind("U+", 0) == f.first.rfind("U+", 0) && value(f.first) <= value(key) && value(key) <= value(f.last);
}

class JisX0213AgainstIconv : public testing::TestWithParam<size_t> {};

TEST_P(JisX0213AgainstIconv, EveryDifferenceIsFiled)
{
    const jisx0213_compare::Compared &compared = jisx0213_compare::Sets()[GetParam()];
    const qlcs_engine::icu_sets::IcuSet set = jisx0213_compare::Row(compared);
    ASSERT_NE(set.name, nullptr) << compared.name << " is no row of the engine's";
    const std::vector<Filed> filed = Survey(set.name);
    ASSERT_FALSE(filed.empty()) << "bench/charsets/jisx0213_survey.md files nothing for " << set.name;
    const std::regex difference(R"(^(write|read) (\S+): ours (\S+), iconv (\S+)$)");
    size_t unfiled = 0;
    const iconv_compare::Report check = [&](const std::string &text) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, difference)) << text;
        const std::string ours = m[3], theirs = m[4];
        const std::string kind = ours == "-" ? "iconv only" : theirs == "-" ? "ours only" : "both, differently";
        for (const Filed &f : filed) {
            if (f.way == std::string(m[1]) && f.kind == kind && Within(m[2], f)) {
                return;
            }
        }
        if (++unfiled <= 20) {
            ADD_FAILURE() << set.name << ": not in bench/charsets/jisx0213_survey.md: " << text;
        }
    };
    // Sampled where the survey compares everything (so that the test stays
    // short under the sanitizers): every code point below U+3400 and one
    // block of 256 in 8 above it, every byte and one pair in 3; the second
    // plane and the cells of two code points whole.
    // ISO-2022-JP-2004: every byte after each escape sequence, one pair in
    // 32 (5 sets of pairs), and where the written set changes between two
    // characters (the survey takes three).
    const std::vector<jisx0213_compare::Cell> cells =
        jisx0213_compare::RoundTrips(std::string(QLCS_SOURCE_DIR) + "/engine/jisx0213/" + compared.mapping);
    ASSERT_GT(cells.size(), 10000u) << compared.mapping;
    iconv_compare::CompareWriting(SharedPlugin(), set, check, 8);
    if (set.layout == qlcs_engine::icu_sets::IcuLayout::Stateful) {
        jisx0213_compare::CompareIso2022Reading(SharedPlugin(), set, check, 32);
        jisx0213_compare::CompareIso2022Writing(SharedPlugin(), set, cells, check, false);
    } else {
        iconv_compare::CompareReading(SharedPlugin(), set, check, 3);
        if (set.maxBytes == 3) {
            jisx0213_compare::CompareSecondPlane(SharedPlugin(), set, check);
        }
        jisx0213_compare::ComparePairs(SharedPlugin(), set, cells, check);
    }
    EXPECT_EQ(unfiled, 0u) << set.name << ": differences not filed (run bench/charsets/jisx0213_survey.py)";
}

INSTANTIATE_TEST_SUITE_P(Sets, JisX0213AgainstIconv, testing::Values(size_t(0), size_t(1), size_t(2)),
                         [](const testing::TestParamInfo<size_t> &info) {
                             std::string name = jisx0213_compare::Sets()[info.param].name;
                             for (char &c : name) {
                                 c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
