// qlconv's runs: converting into one output (the standard output or -o),
// converting each file in place, and --detect.
#ifndef QLCONV_RUN_H
#define QLCONV_RUN_H

#include "options.h"

#include <qlcs/charsets.hpp>
#include <qlcs/host.hpp>

#include <string>

namespace qlconv {

// A name as -f or -t gave it, and its set; "auto" is no name.
struct NamedSet {
    std::string typed;
    qlcs_engine::CharSetInfo set;
};

// The engine's settings for the converters of a run (no byte-order mark).
qlcs_engine::Options EngineOptions(const CommandLine &options);

// The names -f (unless `autoSource`) and -t gave, checked with the options
// by the engine before the plug-in is loaded, and resolved: -1, or the exit
// status of a run that the engine would refuse.
int CheckPair(const CommandLine &options, bool autoSource, NamedSet *source, NamedSet *target);

// --detect: one line per input.
int RunDetect(const CommandLine &options, const qlcs_host::Plugin &plugin);
// Every input into one output; `source` null: -f auto.
int RunConvert(const CommandLine &options, const NamedSet *source, const NamedSet &target,
               const qlcs_host::Plugin &plugin);
// --in-place: each file converted into itself, atomically, one after
// another; a file that fails is left as it was and the others go on.
int RunInPlace(const CommandLine &options, const NamedSet *source, const NamedSet &target,
               const qlcs_host::Plugin &plugin);

} // namespace qlconv

#endif // QLCONV_RUN_H
