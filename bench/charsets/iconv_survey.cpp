// Prints every difference between the engine and glibc's iconv(3) for the
// sets converted through ICU, one tab-separated line each: the set's name
// and the difference ("write U+20AC: ours A4, iconv -"). iconv_survey.py
// files them under their reasons in iconv_survey.md.
#include "engine/icu/iconv_compare.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    if (!plugin.ok()) {
        fprintf(stderr, "%s\n", plugin.error().c_str());
        return 1;
    }
    for (size_t i = 0; i < qlcs_engine::icu_sets::kIcuSetCount; ++i) {
        const qlcs_engine::icu_sets::IcuSet &set = qlcs_engine::icu_sets::kIcuSets[i];
        if (set.glibcName[0] == '\0' || (argc > 1 && strcmp(argv[1], set.name) != 0)) {
            continue;
        }
        const iconv_compare::Report print = [&](const std::string &line) { printf("%s\t%s\n", set.name, line.c_str()); };
        iconv_compare::CompareWriting(plugin, set, print);
        if (iconv_compare::Stateless(set)) {
            iconv_compare::CompareReading(plugin, set, print);
        }
        printf("%s\t(done)\n", set.name);
        fflush(stdout);
    }
    return 0;
}
