// The plug-in as a host loads it, for the stress and soak tests: the
// descriptor's functions, handles with a mapping, deterministic texts in
// several character sets, and one conversion's whole outcome.
#ifndef QLCS_TESTS_STRESS_STRESS_HOST_H
#define QLCS_TESTS_STRESS_STRESS_HOST_H

#include <qlcs/host.hpp>
#include <qlcs/yose.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace stress {

struct Host {
    qlcs_host::Plugin plugin;
    qlcs_host::Functions f;
    int (*vmemstats)(yos_vmemstats_t *) = nullptr;
    std::string baseDir; // the plug-in's directory, with a trailing "/"
};

// The plug-in, loaded once for the process; null (with a gtest failure) if
// it cannot be loaded.
Host *TheHost();

// One conversion case: a source set, a target set and an input.
struct Case {
    const char *source;
    const char *target;
    std::string input;
};

// The cases the tests share: both Japanese directions and a mix of pairs
// through the ICU services.
std::vector<Case> Cases(size_t bytesPerText);

// Everything a "MapString" call tells the host.
struct Outcome {
    short status = -3;
    uint32_t length = 0;
    int32_t excess = 0;
    std::string output; // the bytes in the host's buffer, up to its capacity
    bool operator==(const Outcome &) const = default;
};

// What walking a string with the string functions gives.
struct Walk {
    unsigned characters = 0;  // "charlen"
    uint64_t digest = 0;      // of every "nextchar" width and code
    long firstOffset = -2;    // "strchr" of the code of the middle character
    bool operator==(const Walk &) const = default;
};

// A handle with a character set opened on it and a mapping to a target.
class Pair {
public:
    Pair(Host &host, const char *source, const char *target);
    bool ok() const { return mapping_.ok(); }
    // "MapString" of input into a host buffer of `capacity` bytes (flags 0),
    // or into the plug-in's own buffer (flags 1: only status, length and
    // excess come back).
    Outcome Map(const std::string &input, uint32_t capacity, bool pluginBuffer = false) const;
    // The string functions on `text` (in the source set).
    Walk WalkText(const std::string &text) const;

private:
    Host &host_;
    qlcs_host::CharSet set_;
    qlcs_host::Mapping mapping_;
};

// Resident pages of this process (/proc/self/statm).
long ResidentPages();

} // namespace stress

#endif
