// The replacement check on every pair of sets, in this process: a text
// with characters many sets lack (and "?" and "~" of its own) is carried
// into each source, converted to each target with -c's check, and the
// count the check gives is held against what really happened: the output,
// read back, differs from the source, read back, exactly when something
// was replaced. LMBCS is left out of this measure: the services write some
// characters into an LMBCS target that its own reading gives back as others
// (é from EUC-JP into lmbcs_3 reads back as U+201A), so reading back does
// not tell a replacement there; the qlconv tests cover LMBCS targets.
#include "engine/checked.h"
#include "engine/charset_names.h"
#include "plugin_mapper.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using qlcs_engine::CharSetName;

std::vector<const CharSetName *> OneRowPerSet()
{
    std::vector<const CharSetName *> rows;
    std::set<uint32_t> seen;
    for (size_t i = 0; i < qlcs_engine::kCharSetNameCount; ++i) {
        const CharSetName &row = qlcs_engine::kCharSetNames[i];
        if (row.layout != qlcs_engine::Layout::Lmbcs && seen.insert(row.charSetId).second) {
            rows.push_back(&row);
        }
    }
    return rows;
}

TEST(CheckedPairs, ReplacementsCountedOnEveryPair)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    // No half-width katakana: the Japanese pair widens them, which changes
    // the text without replacing anything.
    const std::string text = "a?b~c\n\xC3\xA9\xE2\x82\xAC\xD0\x96\xCE\xA9\xE3\x81\x82\xE6\xBC\xA2\xED\x95\x9C"
                             "\xE4\xB8\xAD\xC3\x97\xF0\x90\x8D\x88z\n";
    const std::vector<const CharSetName *> rows = OneRowPerSet();
    size_t pairs = 0, replacedPairs = 0;
    for (const CharSetName *source : rows) {
        std::string input, readBack;
        ASSERT_TRUE(mapper.Map("utf8", source->name, text, &input)) << source->name;
        ASSERT_TRUE(mapper.Map(source->name, "utf8", input, &readBack)) << source->name;
        for (const CharSetName *target : rows) {
            qlcs_engine::PairMapping converter;
            std::string error;
            ASSERT_TRUE(converter.Open(mapper.functions(), *source, *target, mapper.baseDir(), &error)) << error;
            qlcs_engine::CheckedConversion checked(converter, true, nullptr);
            std::vector<uint8_t> out;
            qlcs_engine::PieceFault fault, first;
            bool failed = false, hasFirst = false;
            uint64_t replaced = 0;
            ASSERT_TRUE(checked.Convert(reinterpret_cast<const uint8_t *>(input.data()), input.size(), true, &out,
                                        &fault, &failed, &replaced, &hasFirst, &first))
                << source->name << " to " << target->name;
            std::string outputReadBack;
            ASSERT_TRUE(mapper.Map(target->name, "utf8", std::string(out.begin(), out.end()), &outputReadBack));
            EXPECT_EQ(replaced != 0, outputReadBack != readBack)
                << source->name << " to " << target->name << ": " << replaced << " replaced; read back "
                << outputReadBack << " against " << readBack;
            EXPECT_EQ(hasFirst, replaced != 0);
            ++pairs;
            replacedPairs += replaced != 0;
        }
    }
    EXPECT_EQ(pairs, rows.size() * rows.size());
    EXPECT_GT(replacedPairs, 0u);
}

} // namespace
