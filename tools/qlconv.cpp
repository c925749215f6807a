// qlconv: converts text between character sets through the qlcs plug-in,
// loading it at run time the way every host does. The command line
// (options.h), the plug-in's place (plugin_location.h) and the runs
// (run.h) are files of their own; this one decides which run it is.
#include "listing.h"
#include "options.h"
#include "output.h"
#include "plugin_location.h"
#include "run.h"

#include <qlcs/host.hpp>

#include <stdio.h>

#include <string>

#ifndef QLCONV_VERSION
#define QLCONV_VERSION "unknown"
#endif

using namespace qlconv;

int main(int argc, char **argv)
{
    NoteIgnoredSignals();
    CommandLine options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed >= 0) {
        return parsed;
    }
    if (options.help) {
        PrintHelp();
        return Printed(0);
    }
    if (options.version) {
        printf("qlconv (qlcs) %s\n", QLCONV_VERSION);
        return Printed(0);
    }
    if (options.list) {
        ListCharSets(stdout);
        return Printed(0);
    }

    NamedSet source, target;
    if (options.from.empty()) {
        options.from = LocaleCharSet(); // as iconv does
    }
    const int suffixes = TakeSuffixes(&options);
    if (suffixes >= 0) {
        return suffixes;
    }
    const bool autoSource = options.from == "auto";
    if (!options.describe && !options.detect) {
        if (options.from.empty()) {
            return UsageError("name the source character set with -f (the locale names none)");
        }
        if (options.to.empty()) {
            return UsageError("name the target character set with -t");
        }
        if (options.to == "auto") {
            return UsageError("auto names only a source (-f)");
        }
        if (options.inPlace && !options.output.empty()) {
            return UsageError("--in-place writes each file into itself; -o does not go with it");
        }
        if (options.inPlace && options.files.empty()) {
            return UsageError("--in-place needs the files to convert");
        }
        if (!options.replacement.empty() && !options.replace) {
            return UsageError("--replacement goes with -c");
        }
        // The engine refuses what it cannot open before the plug-in is loaded.
        const int status = CheckPair(options, autoSource, &source, &target);
        if (status >= 0) {
            return status;
        }
    }

    ResolvePlugin(&options);
    qlcs_host::Plugin plugin;
    std::string error;
    if (!LoadPlugin(options, &plugin, &error)) {
        return Fail(error);
    }
    if (options.describe) {
        DescribePlugin(stdout, plugin, options.plugin);
        return Printed(0);
    }
    if (options.detect) {
        return Printed(RunDetect(options, plugin));
    }
    if (options.inPlace) {
        return RunInPlace(options, autoSource ? nullptr : &source, target, plugin);
    }
    return RunConvert(options, autoSource ? nullptr : &source, target, plugin);
}
