// Names of the sets served through ICU, for charset_names.cpp's resolver.
#ifndef QLCS_ENGINE_ICU_ICU_NAMES_H
#define QLCS_ENGINE_ICU_ICU_NAMES_H

#include "charset_names.h"

#include <functional>
#include <string>

namespace qlcs_engine {

// A folded name (as ResolveName folds) that the plug-in's own names do not
// know: one of ICU's aliases of a plug-in set, or a set served through ICU.
bool ResolveIcuName(const std::string &folded, ResolvedName *resolved);

// The name of a set served through ICU (resolved.wrapper is Wrapper::Icu).
const char *IcuCanonicalName(const ResolvedName &resolved);

// Calls `consider` with the standard names of every set, for "did you mean".
void ForEachIcuSuggestion(const std::function<void(const char *)> &consider);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_ICU_ICU_NAMES_H
