// What libqlcs.so exports and what it needs at run time, read from the file.
#include "support/command_lines.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <set>
#include <string>

namespace {

TEST(Exports, DynamicSymbolTableHoldsExactlyTheExpectedSymbols)
{
    std::set<std::string> expected;
    std::ifstream list(QLCS_EXPECTED_SYMBOLS);
    // If the list can't be opened, this loop ends at once and the set stays empty, which the count
    // below reports. A name listed twice also shows up there, since the set keeps it once.
    for (std::string name; std::getline(list, name);) {
        if (!name.empty()) {
            expected.insert(name);
        }
    }
    ASSERT_EQ(expected.size(), 82u);
    // awk takes the name column of nm's output and sed cuts off a version suffix from the @ on, so
    // that the names compare with the plain ones in the list.
    const std::set<std::string> exported =
        CommandLines(std::string("nm -D --defined-only ") + QLCS_PLUGIN_PATH + " | awk '{print $3}' | sed 's/@.*//'");
    // Two passes, one in each direction, make the sets equal and name each symbol that differs.
    for (const std::string &name : expected) {
        EXPECT_TRUE(exported.count(name)) << "missing: " << name;
    }
    for (const std::string &name : exported) {
        EXPECT_TRUE(expected.count(name)) << "exported but not in the list: " << name;
    }
}

TEST(Exports, StringFunctionSymbolsCarryTheirArgumentTypes)
{
    // The mangled name of a C++ function encodes its parameter types, so a changed parameter
    // changes the symbol a host links to. cut keeps everything from the third field on, because
    // demangled signatures contain spaces that awk's $3 would stop at.
    const std::set<std::string> demangled =
        CommandLines(std::string("nm -D -C --defined-only ") + QLCS_PLUGIN_PATH + " | cut -d' ' -f3-");
    const char *const signatures[] = {
        "QLCSStrncpy(_CharSet*, unsigned char*, unsigned char const*, unsigned int)",
        "QLCSStrncat(_CharSet*, unsigned char*, unsigned char const*, unsigned int)",
        "QLCSCharncpy(_CharSet*, unsigned char*, unsigned char*, unsigned int)",
        "QLCSCharncat(_CharSet*, unsigned char*, unsigned char*, unsigned int)",
        "QLCSStrchr(_CharSet*, unsigned char*, unsigned int, unsigned char**)",
        "QLCSStrrchr(_CharSet*, unsigned char*, unsigned int, unsigned char**)",
        "QLCSCharlen(_CharSet*, unsigned char*, unsigned int*)",
        "QLCSNextChar(_CharSet*, _CSetStrIteratorRec*, unsigned int*)",
        "QLCSCurrChar(_CharSet*, _CSetStrIteratorRec*, unsigned int*)",
    };
    for (const char *signature : signatures) {
        EXPECT_TRUE(demangled.count(signature)) << signature;
    }
}

TEST(Exports, NeedsNoCxxRuntime)
{
    // sed prints only the text between the brackets of the NEEDED lines: "(NEEDED) Shared library:
    // [libc.so.6]" gives libc.so.6.
    const std::set<std::string> needed = CommandLines(std::string("readelf -d ") + QLCS_PLUGIN_PATH +
                                                      " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'");
    // With an empty set, as after a failed readelf, the loop below would check nothing and pass.
    ASSERT_FALSE(needed.empty());
    for (const std::string &library : needed) {
        // clang's check of calls through function pointers gives every
        // instrumented function its type's type_info, whose vtable is the
        // C++ library's: the only C++ runtime such a build may name.
        if (QLCS_FUNCTION_TYPES_CHECKED && library == "libstdc++.so.6") {
            continue;
        }
        EXPECT_EQ(library.find("stdc++"), std::string::npos) << library;
        EXPECT_EQ(library.find("c++"), std::string::npos) << library;
        EXPECT_EQ(library.find("gcc_s"), std::string::npos) << library;
        // rfind(prefix, 0) == 0 tests for a prefix: libc.so.6 passes. A sanitized build may need
        // further libraries, so it is held only to the three checks above.
        if (!QLCS_SANITIZED) {
            // Only the C library (and the loader) otherwise.
            EXPECT_TRUE(library.rfind("libc.so", 0) == 0 || library.rfind("ld-linux", 0) == 0 ||
                        library.rfind("libdl.so", 0) == 0)
                << library;
        }
    }
}

} // namespace
