// One whole conversion through the real plug-in, as the reference that
// qlconv's block-by-block output must equal.
#ifndef QLCS_TESTS_TOOLS_PLUGIN_MAPPER_H
#define QLCS_TESTS_TOOLS_PLUGIN_MAPPER_H

#include <qlcs/host.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>

class PluginMapper {
public:
    PluginMapper() : plugin_(QLCS_PLUGIN_PATH)
    {
        const std::string path = QLCS_PLUGIN_PATH;
        baseDir_ = path.substr(0, path.rfind('/') + 1);
        loaded_ = plugin_.ok();
    }

    bool ok() const { return loaded_; }
    const qlcs_host::Functions &functions() const { return plugin_.functions(); }
    const std::string &baseDir() const { return baseDir_; }
    const qlcs_host::Plugin &plugin() const { return plugin_; }

    // The output of one whole conversion of input (host.hpp's, which
    // handles NUL bytes and retries); false unless the plug-in converts it
    // all.
    bool Map(const std::string &from, const std::string &to, const std::string &input, std::string *output)
    {
        Pair &pair = Open(from, to);
        if (!pair.mapping || !pair.mapping->ok()) {
            return false;
        }
        output->clear();
        return pair.mapping->ConvertAppend(reinterpret_cast<const unsigned char *>(input.data()), input.size(), *output)
            .ok();
    }

private:
    struct Pair {
        std::unique_ptr<qlcs_host::CharSet> charSet;
        std::unique_ptr<qlcs_host::Mapping> mapping; // destroyed first
    };

    Pair &Open(const std::string &from, const std::string &to)
    {
        Pair &pair = pairs_[{from, to}];
        if (!pair.charSet) {
            pair.charSet = std::make_unique<qlcs_host::CharSet>(plugin_, from.c_str(), baseDir_.c_str());
            if (pair.charSet->ok()) {
                pair.mapping = std::make_unique<qlcs_host::Mapping>(*pair.charSet, to.c_str());
            }
        }
        return pair;
    }

    qlcs_host::Plugin plugin_;
    std::string baseDir_;
    bool loaded_ = false;
    std::map<std::pair<std::string, std::string>, Pair> pairs_; // declared last: closed before the plug-in
};

#endif
