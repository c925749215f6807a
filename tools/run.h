// qlconv's runs: converting into one output (the standard output or -o),
// converting each file in place, and --detect.
#ifndef QLCONV_RUN_H
#define QLCONV_RUN_H

#include "charset_names.h"
#include "options.h"

#include <qlcs/host.hpp>

#include <string>

namespace qlconv {

// A name as -f or -t gave it; "auto" is no name.
struct NamedSet {
    std::string typed;
    ResolvedName resolved;
};

// The name -f or -t gave, resolved: -1, or the exit status for an unknown one.
int ResolveSet(const std::string &typed, NamedSet *set);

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
