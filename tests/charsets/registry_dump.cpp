// Prints the registry for the scripts that read it.
//
// With no argument, for charsets/iconv_names.py, the names of the sets the
// engine reaches through the plug-in: "set" and each set's public names
// (its first name first), "icu" and its ICU converter, "plugin" and each
// plug-in name.
//
// With --rows, for bench/charsets/charsets.py and charsets/readme_tables.py,
// every row on one line of tab-separated fields: how it is served
// ("plugin", "wrapped" or "icu"), CharSetId, plug-in names, fewest and most
// bytes, ICU converter, ICU package, layout, EBCDIC (0 or 1), description,
// names, superset names, superset note, glibc's name. Lists are
// space-separated; a field with nothing is "-".
#include "charsets/registry.h"

#include <stdio.h>
#include <string.h>

namespace {

using qlcs_charsets::CharSet;

const char *Text(const char *text)
{
    return text != nullptr && *text != '\0' ? text : "-";
}

template <size_t N> void PrintList(const char *const (&names)[N])
{
    printf("\t");
    bool any = false;
    for (const char *name : names) {
        if (name != nullptr) {
            printf("%s%s", any ? " " : "", name);
            any = true;
        }
    }
    printf("%s", any ? "" : "-");
}

const char *LayoutName(const CharSet &set)
{
    using qlcs_charsets::IcuLayout;
    using qlcs_charsets::Layout;
    if (qlcs_charsets::ServedByIcu(set)) {
        switch (set.icuLayout) {
        case IcuLayout::SingleByte: return "single-byte";
        case IcuLayout::MultiByte: return "multi-byte";
        case IcuLayout::Stateful: return "stateful";
        case IcuLayout::Utf32: return "UTF-32 (mark)";
        case IcuLayout::Utf32Le: return "UTF-32LE";
        case IcuLayout::Utf32Be: return "UTF-32BE";
        case IcuLayout::Ucs2: return "UCS-2";
        case IcuLayout::Ucs4: return "UCS-4";
        }
        return "-";
    }
    if (set.wrapper == qlcs_charsets::Wrapper::Iso2022Jp || set.wrapper == qlcs_charsets::Wrapper::Iso2022Jp1 ||
        set.wrapper == qlcs_charsets::Wrapper::Iso2022JpWide) {
        return "stateful";
    }
    switch (set.layout) {
    case Layout::SingleByte: return "single-byte";
    case Layout::Utf8: return "UTF-8";
    case Layout::Utf16: return "UTF-16";
    case Layout::ShiftJis: return "Shift-JIS";
    case Layout::EucJp: return "EUC-JP";
    case Layout::Gbk: return "GBK";
    case Layout::Big5: return "Big5";
    case Layout::Ksc: return "Unified Hangul";
    case Layout::Lmbcs: return "LMBCS";
    }
    return "-";
}

void PrintRows()
{
    for (const CharSet &set : qlcs_charsets::kCharSets) {
        const char *kind = qlcs_charsets::ServedByIcu(set)               ? "icu"
                           : set.wrapper != qlcs_charsets::Wrapper::None ? "wrapped"
                                                                         : "plugin";
        printf("%s\t%u", kind, unsigned(set.charSetId));
        PrintList(set.pluginNames);
        printf("\t%u\t%u\t%s\t%s\t%s\t%d\t%s", unsigned(set.minBytes), unsigned(set.maxBytes), Text(set.icuName),
               Text(set.icuPackage), LayoutName(set), set.ebcdic ? 1 : 0, Text(set.description));
        PrintList(set.names);
        PrintList(set.supersetNames);
        printf("\t%s\t%s\n", Text(set.supersetNote), Text(set.glibcName));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--rows") == 0) {
        PrintRows();
        return 0;
    }
    for (const CharSet &set : qlcs_charsets::kCharSets) {
        if (qlcs_charsets::ServedByIcu(set)) {
            continue; // glibc's names of these come with the rows
        }
        for (const char *name : set.pluginNames) {
            if (name != nullptr) {
                printf("plugin\t%s\n", name);
            }
        }
        if (set.names[0] == nullptr) {
            continue;
        }
        printf("set");
        for (const char *name : set.names) {
            if (name != nullptr) {
                printf("\t%s", name);
            }
        }
        for (const char *name : set.supersetNames) {
            if (name != nullptr) {
                printf("\t%s", name);
            }
        }
        printf("\n");
        if (set.icuName != nullptr) {
            printf("icu\t%s\n", set.icuName);
        }
    }
    return 0;
}
