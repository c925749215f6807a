// qlconv's table of names against the plug-in: every name opens through
// "CharSetInit", has the plug-in's widths, CharSetId and LMBCS group, and
// names outside the table that a user might type are refused by both.
#include "engine/charset_names.h"
#include "plugin/name_table.h"
#include "plugin_mapper.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using qlcs_engine::kCharSetNameCount;
using qlcs_engine::kCharSetNames;

TEST(NameTable, EveryNameOpensInThePlugin)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        const qlcs_engine::CharSetName &row = kCharSetNames[i];
        qlcs_host::CharSet charSet(mapper.functions(), row.name, mapper.baseDir().c_str());
        EXPECT_TRUE(charSet.ok()) << row.name;
        // From UTF-8 (one byte at least) the factor is the target's maxBytes.
        qlcs_host::CharSet utf8(mapper.functions(), "utf8", mapper.baseDir().c_str());
        qlcs_host::Mapping mapping(utf8, row.name);
        ASSERT_TRUE(mapping.ok()) << row.name;
        EXPECT_EQ(mapping.ExpansionFactor(), row.maxBytes) << row.name;
    }
}

TEST(NameTable, RowsAgreeWithThePluginsNameTable)
{
    std::set<uint32_t> keys;
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        const qlcs_engine::CharSetName &row = kCharSetNames[i];
        uint16_t minBytes = 0, maxBytes = 0;
        EXPECT_EQ(LookupCharSet(row.name, &minBytes, &maxBytes), row.charSetId) << row.name;
        EXPECT_EQ(minBytes, row.minBytes) << row.name;
        EXPECT_EQ(maxBytes, row.maxBytes) << row.name;
        EXPECT_EQ(row.layout == qlcs_engine::Layout::Lmbcs, row.charSetId == 50u) << row.name;
        if (row.charSetId == 50) {
            EXPECT_EQ(LmbcsGroupOf(row.name), row.lmbcsGroup) << row.name;
        }
        EXPECT_TRUE(keys.insert(NameKey(row.name)).second) << row.name << " repeats a row";
    }
    // One name for each of the plug-in's rows, none missing.
    EXPECT_EQ(keys.size(), size_t(kNameTableRows));
}

TEST(NameTable, NamesOutsideTheTableAreRefused)
{
    PluginMapper mapper;
    ASSERT_TRUE(mapper.ok());
    for (const char *name : {"", "s", "SJIS", "euc-jp", "EUCJP", "utf-8", "UTF8", "cp1252x", "latin1", "zzzz",
                             "koi8r", "ascii"}) {
        EXPECT_EQ(qlcs_engine::FindCharSetName(name), nullptr) << name;
        qlcs_host::CharSet charSet(mapper.functions(), name, mapper.baseDir().c_str());
        EXPECT_FALSE(charSet.ok()) << name;
    }
}

} // namespace
