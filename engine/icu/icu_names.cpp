#include "icu_names.h"

#include "icu_sets.h"

#include <string.h>

#include <algorithm>

namespace qlcs_engine {

namespace icu_sets {

const IcuAlias *FindAlias(const std::string &folded)
{
    const IcuAlias *const end = kIcuAliases + kIcuAliasCount;
    const IcuAlias *found = std::lower_bound(kIcuAliases, end, folded, [](const IcuAlias &alias, const std::string &key) {
        return strcmp(alias.folded, key.c_str()) < 0;
    });
    return found != end && folded == found->folded ? found : nullptr;
}

} // namespace icu_sets

bool ResolveIcuName(const std::string &folded, ResolvedName *resolved)
{
    const icu_sets::IcuAlias *alias = icu_sets::FindAlias(folded);
    if (alias == nullptr) {
        return false;
    }
    if (alias->set < 0) {
        // Another spelling of a set the plug-in serves; its name is one the
        // plug-in's resolver knows, so this does not come back here.
        return ResolveName(alias->pluginName, resolved);
    }
    if (size_t(alias->set) >= icu_sets::kIcuSetCount) {
        return false; // the generated aliases name a row the registry no longer has
    }
    *resolved = ResolvedName();
    resolved->row = FindCharSetName("utf8");
    resolved->wrapper = Wrapper::Icu;
    resolved->icu = &icu_sets::kIcuSets[alias->set];
    resolved->set = resolved->icu->set;
    return resolved->row != nullptr;
}

const char *IcuCanonicalName(const ResolvedName &resolved)
{
    return resolved.set != nullptr ? resolved.set->names[0] : "";
}

void ForEachIcuSuggestion(const std::function<void(const char *)> &consider)
{
    for (size_t i = 0; i < icu_sets::kIcuSuggestionCount; ++i) {
        consider(icu_sets::kIcuSuggestions[i]);
    }
}

} // namespace qlcs_engine
