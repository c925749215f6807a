// The plug-in's place and loading it.
#include "plugin_location.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace qlconv {

namespace {

std::string DirectoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Resolved(const std::string &path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

// The plug-in beside this program: in the installed tree at the path from
// <bindir> that the build computed (<bindir>/../lib/qlcs/lib/ for the usual
// directories), else in the build tree at <bindir>/../lib/libqlcs.so.
std::string DefaultPlugin()
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return "libqlcs.so";
    }
    self[length] = '\0';
#ifdef QLCONV_PLUGIN_DIR_FROM_BINDIR
    const std::string installed = Resolved(DirectoryOf(self) + "/" QLCONV_PLUGIN_DIR_FROM_BINDIR) + "/libqlcs.so";
    if (access(installed.c_str(), F_OK) == 0) {
        return installed;
    }
#endif
    const std::string lib = DirectoryOf(self) + "/../lib";
    return Resolved(lib) + "/libqlcs.so";
}

} // namespace

void ResolvePlugin(CommandLine *options)
{
    if (options->plugin.empty()) {
        options->plugin = DefaultPlugin();
    } else if (options->plugin.find('/') == std::string::npos) {
        options->plugin = "./" + options->plugin; // a path, never a search of the loader's path
    }
    if (options->baseDir.empty()) {
        options->baseDir = DirectoryOf(Resolved(options->plugin));
    }
    if (options->baseDir.back() != '/') {
        options->baseDir += '/';
    }
}

bool LoadPlugin(const CommandLine &options, qlcs_host::Plugin *plugin, std::string *error)
{
    if (!plugin->Open(options.plugin.c_str())) {
        *error = "cannot load the plug-in " + options.plugin + ": " + plugin->error();
        return false;
    }
    return true;
}

} // namespace qlconv
