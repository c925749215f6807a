// What the detector sees in each file: for every set it tries, its verdict,
// the fault or the check that refused it, and the counts the language
// checks use. Used to set the thresholds of engine/detect/evidence.cpp on
// the corpus (build_corpus.py); prints one line per file and set,
// tab-separated.
//
//     detect_features FILE...
//     detect_features --time FILE...   (the call's speed on each file, in MB/s)
#include <qlcs/detect.hpp>

#include <stdio.h>
#include <string.h>

#include <chrono>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    if (!plugin.ok()) {
        fprintf(stderr, "detect_features: %s\n", plugin.error().c_str());
        return 1;
    }
    const qlcs_engine::Detector detector(plugin);
    const bool timed = argc > 1 && strcmp(argv[1], "--time") == 0;
    for (int a = timed ? 2 : 1; a < argc; ++a) {
        std::ifstream file(argv[a], std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (timed) {
            detector.Detect(data.data(), data.size(), true); // the tables built
            const auto start = std::chrono::steady_clock::now();
            const qlcs_engine::Detection d = detector.Detect(data.data(), data.size(), true);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            printf("%s\t%s\t%zu bytes\t%.0f MB/s\n", argv[a], d.decided() ? d.name.c_str() : "undecided",
                   data.size(), data.size() / seconds / 1e6);
            continue;
        }
        const qlcs_engine::Detection d = detector.Detect(data.data(), data.size(), true);
        printf("%s\tanswer\t%s\t%s\n", argv[a], d.decided() ? d.name.c_str() : "undecided", d.evidence.c_str());
        for (const qlcs_engine::Candidate &c : d.candidates) {
            printf("%s\t%s\t%s\t%s\t%s\n", argv[a], c.set.c_str(), c.verdict.c_str(), c.measures.c_str(),
                   c.reason.c_str());
        }
    }
    return 0;
}
