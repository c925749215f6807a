// What the detector sees in each file: for every set it tries, the fault
// that ends the reading, or the counts the language checks use and their
// verdict. Used to set the thresholds of engine/detect/evidence.cpp on the
// corpus (build_corpus.py); prints one line per file and set, tab-separated.
//
//     detect_features FILE...
#include "cell_table.h"
#include "evidence.h"
#include "reading.h"

#include <qlcs/detect.hpp>

#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace qlcs_engine::detect;

int main(int argc, char **argv)
{
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    if (!plugin.ok()) {
        fprintf(stderr, "detect_features: %s\n", plugin.error().c_str());
        return 1;
    }
    const qlcs_engine::Detector detector(plugin);
    const std::string baseDir = plugin.DefaultBaseDir();
    for (int a = 1; a < argc; ++a) {
        std::ifstream file(argv[a], std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const qlcs_engine::Detection d = detector.Detect(data.data(), data.size(), true);
        printf("%s\tanswer\t%s\t%s\n", argv[a], d.decided() ? d.name.c_str() : "undecided", d.evidence.c_str());
        for (size_t s = 0; s < kSetCount; ++s) {
            const SetId set = SetId(s);
            const Reading r = Read(TableOf(plugin.functions(), baseDir, set), set, data.data(), data.size(), true);
            if (!r.whole) {
                continue;
            }
            const Features f = Measure(r);
            std::string why;
            const bool pass = LooksRight(r, f, &why);
            printf(
                "%s\t%s\t%s\tmb=%zu unusual=%zu nonAscii=%zu kana=%zu han=%zu freq=%zu hangul=%zu fh=%zu runs=%zu "
                "latin=%zu cyr=%zu lower=%zu other=%zu ctl=%zu mixed=%zu bare=%zu case=%zu sym=%zu ru=%.3f bits=%.2f "
                "alpha=%d\t%s\n",
                argv[a], InfoOf(set).answer != nullptr ? InfoOf(set).answer : InfoOf(set).pluginName,
                pass ? "PASS" : "no", r.multiByte, r.unusual, f.nonAscii, f.kana, f.han, f.frequentHan, f.hangul,
                f.frequentHangul, f.hangulRuns, f.latin, f.cyrillic, f.cyrillicLower, f.otherLetters, f.control,
                f.mixedWords, f.bareLatinWords, f.caseBreaks, f.symbolInWord, f.russianLikeness, f.russianBits,
                f.alphabet, why.c_str());
        }
    }
    return 0;
}
