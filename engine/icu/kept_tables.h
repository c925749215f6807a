// The tables the single- and double-byte loops take from an ICU converter,
// made at the first use of each (converter, control swap, written or only
// read) and kept for the life of the process; shared by every converter
// and thread.
#ifndef QLCS_ENGINE_ICU_KEPT_TABLES_H
#define QLCS_ENGINE_ICU_KEPT_TABLES_H

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qlcs_engine {
namespace icu_tables {

// `build(name, swapsControls, writing)` gives a std::unique_ptr<Built>
// (null where the converter's tables cannot serve); the result points at its
// `tables`, or is null.
template <typename Built, typename Build>
const auto *Kept(const char *name, bool swapsControls, bool writing, Build build)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<Built>> built;
    const std::string key = std::string(name) + (swapsControls ? "/swapped" : "") + (writing ? "/writing" : "");
    std::lock_guard<std::mutex> hold(lock);
    auto found = built.find(key);
    if (found == built.end()) {
        found = built.emplace(key, build(name, swapsControls, writing)).first;
    }
    return found->second ? &found->second->tables : nullptr;
}

} // namespace icu_tables
} // namespace qlcs_engine

#endif
