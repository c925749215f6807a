// qlconv: where the plug-in is (beside the program, in the install tree or
// the build tree, or as --plugin names it), its base directory, and loading it.
#ifndef QLCONV_PLUGIN_LOCATION_H
#define QLCONV_PLUGIN_LOCATION_H

#include "options.h"

#include <qlcs/host.hpp>

#include <string>

namespace qlconv {

// Fills in --plugin and --base-dir where the command line left them out.
void ResolvePlugin(CommandLine *options);
bool LoadPlugin(const CommandLine &options, qlcs_host::Plugin *plugin, std::string *error);

} // namespace qlconv

#endif // QLCONV_PLUGIN_LOCATION_H
