// What qlconv -l and qlconv --describe print.
#include "listing.h"

#include <qlcs/charsets.hpp>

#include <string.h>

#include <algorithm>
#include <vector>

namespace qlconv {

namespace {

struct Line {
    std::string names;
    qlcs_engine::CharSetInfo set; // the first name's
};

// Every name the engine lists, in its order.
std::vector<qlcs_engine::CharSetInfo> AllNames()
{
    std::vector<qlcs_engine::CharSetInfo> sets;
    qlcs_engine::CharSetInfo set;
    for (size_t i = 0; qlcs_engine::CharSetAt(i, &set); ++i) {
        sets.push_back(set);
    }
    return sets;
}

// The plug-in's names of one set on one line; every LMBCS name on its own,
// with its group.
std::vector<Line> GroupNames(const std::vector<qlcs_engine::CharSetInfo> &sets)
{
    std::vector<Line> lines;
    for (const qlcs_engine::CharSetInfo &set : sets) {
        if (set.alias) {
            break;
        }
        if (!lines.empty() && set.lmbcsGroup == 0 && lines.back().set.charSetId == set.charSetId) {
            lines.back().names += " ";
            lines.back().names += set.name;
            continue;
        }
        lines.push_back({set.name, set});
    }
    return lines;
}

// Bytes per character, "2 or 4" where they are counted in 2-byte units.
std::string Widths(const qlcs_engine::CharSetInfo &set)
{
    if (set.minBytes == set.maxBytes) {
        return std::to_string(set.minBytes);
    }
    return std::to_string(set.minBytes) + (set.unitBytes > 1 ? " or " : "-") + std::to_string(set.maxBytes);
}

// The key alone decides which member of an entry's value DescribePlugin reads; a key in neither
// this list nor IsStringKey's is shown as a function.
bool IsIntegerKey(const char *key)
{
    for (const char *known : {"Multithreading", "MajorVersion", "MinorVersion", "APIVersion"}) {
        if (strcmp(key, known) == 0) {
            return true;
        }
    }
    return false;
}

bool IsStringKey(const char *key) { return strcmp(key, "Name") == 0 || strcmp(key, "Copyright") == 0; }

// A descriptor has 25 entries; a walk that finds no null key by far beyond
// that is reading something that is not a descriptor.
constexpr int kMostEntries = 256;

} // namespace

// The other names of a set of the plug-in's, with their notes.
std::string AliasesOf(const std::vector<qlcs_engine::CharSetInfo> &sets, uint32_t charSetId)
{
    std::string text;
    for (const qlcs_engine::CharSetInfo &alias : sets) {
        if (!alias.alias || alias.around != nullptr || alias.charSetId != charSetId) {
            continue;
        }
        text += text.empty() ? "" : " ";
        text += alias.name;
        if (alias.note != nullptr) {
            text += " (" + std::string(alias.note) + ")";
        }
    }
    return text;
}

void ListCharSets(FILE *out)
{
    const std::vector<qlcs_engine::CharSetInfo> sets = AllNames();
    std::vector<Line> lines = GroupNames(sets);
    std::vector<std::string> descriptions, aliases;
    for (const Line &line : lines) {
        std::string description = line.set.description;
        if (line.set.lmbcsGroup != 0) {
            description += " (group " + std::to_string(line.set.lmbcsGroup) + ")";
        }
        descriptions.push_back(description);
        aliases.push_back(line.set.lmbcsGroup != 0 ? std::string() : AliasesOf(sets, line.set.charSetId));
    }
    // The names the engine converts around one of the plug-in's sets, a
    // line for each such form (the names of one form follow each other).
    const qlcs_engine::CharSetInfo *previous = nullptr;
    for (const qlcs_engine::CharSetInfo &alias : sets) {
        const bool wrapped = alias.alias && alias.around != nullptr;
        if (wrapped && previous != nullptr && strcmp(previous->canonical, alias.canonical) == 0) {
            aliases.back() += aliases.back().empty() ? "" : " ";
            aliases.back() += alias.name;
        } else if (wrapped) {
            lines.push_back({alias.name, alias});
            descriptions.push_back(std::string(alias.note != nullptr ? alias.note : alias.description) + ", around " +
                                   alias.around);
            aliases.emplace_back();
        }
        previous = wrapped ? &alias : nullptr;
    }
    // The sets converted through ICU, one line each.
    for (const qlcs_engine::CharSetInfo &set : sets) {
        if (set.throughIcu) {
            lines.push_back({set.name, set});
            descriptions.push_back(std::string(set.description) + ", through ICU");
            aliases.emplace_back();
        }
    }
    size_t namesWidth = strlen("NAMES");
    size_t descriptionWidth = strlen("CHARACTER SET");
    for (size_t i = 0; i < lines.size(); ++i) {
        namesWidth = std::max(namesWidth, lines[i].names.size());
        descriptionWidth = std::max(descriptionWidth, descriptions[i].size());
    }
    fprintf(out, "%-*s  %-*s  %-6s  %-9s  %s\n", int(namesWidth), "NAMES", int(descriptionWidth), "CHARACTER SET",
            "BYTES", "CHARSETID", "ALSO");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i].names;
        line.resize(namesWidth, ' ');
        std::string description = descriptions[i];
        description.resize(descriptionWidth, ' ');
        std::string widths = Widths(lines[i].set);
        widths.resize(6, ' ');
        std::string id = lines[i].set.throughIcu ? "-" : std::to_string(lines[i].set.charSetId);
        id.resize(9, ' ');
        std::string text = line + "  " + description + "  " + widths + "  " + id + "  " + aliases[i];
        while (!text.empty() && text.back() == ' ') {
            text.pop_back();
        }
        fprintf(out, "%s\n", text.c_str());
    }
}

void DescribePlugin(FILE *out, const qlcs_host::Plugin &plugin, const std::string &path)
{
    const _CSetDescriptor *descriptor = plugin.descriptor();
    fprintf(out, "plug-in: %s\n", path.c_str());
    fprintf(out, "kind: %s\n", descriptor->kind);
    int number = 0;
    for (const _CSetDescEntry *entry = descriptor->entries; entry->key != nullptr; ++entry) {
        // Entry 256 is still printed; a 257th with a key ends the dump without the closing count.
        if (++number > kMostEntries) {
            fprintf(out, "(no end of the descriptor after %d entries)\n", kMostEntries);
            return;
        }
        const char *key = entry->key;
        if (IsIntegerKey(key)) {
            fprintf(out, "%2d  %-16s  integer   %ld\n", number, key, long(entry->value.integer));
        } else if (IsStringKey(key)) {
            fprintf(out, "%2d  %-16s  string    \"%s\"\n", number, key,
                    entry->value.string != nullptr ? entry->value.string : "");
        } else {
            fprintf(out, "%2d  %-16s  function  %s\n", number, key,
                    entry->value.integer != 0 ? "present" : "null");
        }
    }
    fprintf(out, "entries: %d\n", number);
}

} // namespace qlconv
