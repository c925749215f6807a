// What qlconv -l and qlconv --describe print.
#include "listing.h"

#include "charset_names.h"

#include <string.h>

#include <vector>

namespace qlconv {

namespace {

struct Line {
    std::string names;
    const CharSetName *row;
};

// Names of one set on one line; every LMBCS name on its own, with its group.
std::vector<Line> GroupNames()
{
    std::vector<Line> lines;
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        const CharSetName &row = kCharSetNames[i];
        if (!lines.empty() && row.layout != Layout::Lmbcs && lines.back().row->charSetId == row.charSetId) {
            lines.back().names += " ";
            lines.back().names += row.name;
            continue;
        }
        lines.push_back({row.name, &row});
    }
    return lines;
}

std::string Widths(const CharSetName &row)
{
    if (row.minBytes == row.maxBytes) {
        return std::to_string(row.minBytes);
    }
    return std::to_string(row.minBytes) + "-" + std::to_string(row.maxBytes);
}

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

void ListCharSets(FILE *out)
{
    const std::vector<Line> lines = GroupNames();
    size_t namesWidth = strlen("NAMES");
    size_t descriptionWidth = strlen("CHARACTER SET");
    std::vector<std::string> descriptions;
    for (const Line &line : lines) {
        std::string description = line.row->description;
        if (line.row->layout == Layout::Lmbcs) {
            description += " (group " + std::to_string(line.row->lmbcsGroup) + ")";
        }
        namesWidth = line.names.size() > namesWidth ? line.names.size() : namesWidth;
        descriptionWidth = description.size() > descriptionWidth ? description.size() : descriptionWidth;
        descriptions.push_back(description);
    }
    fprintf(out, "%-*s  %-*s  %-5s  %s\n", int(namesWidth), "NAMES", int(descriptionWidth), "CHARACTER SET", "BYTES",
            "CHARSETID");
    for (size_t i = 0; i < lines.size(); ++i) {
        fprintf(out, "%-*s  %-*s  %-5s  %u\n", int(namesWidth), lines[i].names.c_str(), int(descriptionWidth),
                descriptions[i].c_str(), Widths(*lines[i].row).c_str(), unsigned(lines[i].row->charSetId));
    }
}

void DescribePlugin(FILE *out, const qlcs_host::Plugin &plugin, const std::string &path)
{
    const _CSetDescriptor *descriptor = plugin.descriptor();
    fprintf(out, "plug-in: %s\n", path.c_str());
    fprintf(out, "kind: %s\n", descriptor->kind);
    int number = 0;
    for (const _CSetDescEntry *entry = descriptor->entries; entry->key != nullptr; ++entry) {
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
