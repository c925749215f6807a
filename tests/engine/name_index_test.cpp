// Resolving a name: the answer found in the compiled tables is the one the
// whole index (ICU's aliases among them) holds for that spelling, and the
// plug-in's sets are named without building that index.
#include "engine/charset_names.h"

#include <qlcs/charsets.hpp>
#include <qlcs/engine.hpp>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

namespace {

using qlcs_engine::ResolvedName;

bool SameAnswer(const ResolvedName &a, const ResolvedName &b)
{
    return a.row == b.row && a.wrapper == b.wrapper && a.note == b.note && a.icu == b.icu && a.set == b.set;
}

// The spelling as a user might type it: capitals and a hyphen after the
// first character, which folding takes out again.
std::string Respelt(const std::string &folded)
{
    std::string typed;
    for (size_t i = 0; i < folded.size(); ++i) {
        const char c = folded[i];
        typed += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (i == 0) {
            typed += '-';
        }
    }
    return typed;
}

TEST(NameIndex, EverySpellingResolvesAsTheIndexHoldsIt)
{
    size_t names = 0;
    qlcs_engine::ForEachIndexedName([&](const std::string &folded, const ResolvedName &indexed) {
        ++names;
        for (const std::string &typed : {folded, Respelt(folded)}) {
            ResolvedName resolved;
            ASSERT_TRUE(qlcs_engine::ResolveName(typed.c_str(), &resolved)) << typed;
            EXPECT_TRUE(SameAnswer(resolved, indexed))
                << typed << ": " << resolved.row->name << " against the index's " << indexed.row->name;
        }
    });
    EXPECT_GT(names, qlcs_engine::kAliasCount);
}

// In a process of its own, so that no other case has built the index.
TEST(NameIndex, ThePluginsSetsAreNamedWithoutTheIndex)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qlcs_engine::CharSetInfo info;
            std::string canonical;
            const bool named = qlcs_engine::CheckOpen("EUC-JP", "SHIFT_JIS").ok() &&
                               qlcs_engine::CheckOpen("Shift_JIS", "utf8").ok() &&
                               qlcs_engine::FindCharSet("windows-1252", &info) &&
                               qlcs_engine::Resolve("CP932", &canonical) && canonical == "sjis";
            if (!named || qlcs_engine::NameIndexBuilt()) {
                exit(1);
            }
            // A set served through ICU is found in the index, which is built then.
            exit(qlcs_engine::Resolve("GB18030") && qlcs_engine::NameIndexBuilt() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
