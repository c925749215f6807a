// Prints every difference between the engine's EUC-JIS-2004,
// Shift_JIS-2004 and ISO-2022-JP-2004 and glibc's iconv(3), one
// tab-separated line each (the set's name and the difference): every code
// point written, every byte and pair of bytes read (for ISO-2022-JP-2004
// after each escape sequence, and characters of each set written one after
// another), EUC's second plane whole, and the cells of two code points both
// ways. jisx0213_survey.py files them in jisx0213_survey.md.
#include "engine/jisx0213/jisx0213_compare.h"

#include <stdio.h>

int main()
{
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    if (!plugin.ok()) {
        fprintf(stderr, "%s\n", plugin.error().c_str());
        return 1;
    }
    for (const jisx0213_compare::Compared &compared : jisx0213_compare::Sets()) {
        const qlcs_engine::icu_sets::IcuSet set = jisx0213_compare::Row(compared);
        const iconv_compare::Report print = [&](const std::string &line) { printf("%s\t%s\n", set.name, line.c_str()); };
        const std::vector<jisx0213_compare::Cell> cells =
            jisx0213_compare::RoundTrips(std::string(QLCS_SOURCE_DIR) + "/engine/jisx0213/" + compared.mapping);
        iconv_compare::CompareWriting(plugin, set, print);
        if (set.layout == qlcs_engine::icu_sets::IcuLayout::Stateful) {
            jisx0213_compare::CompareIso2022Reading(plugin, set, print);
            jisx0213_compare::CompareIso2022Writing(plugin, set, cells, print);
        } else {
            iconv_compare::CompareReading(plugin, set, print);
            if (set.maxBytes == 3) {
                jisx0213_compare::CompareSecondPlane(plugin, set, print);
            }
            jisx0213_compare::ComparePairs(plugin, set, cells, print);
        }
        printf("%s\t(done)\n", set.name);
        fflush(stdout);
    }
    return 0;
}
