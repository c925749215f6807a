// What qlconv -l and qlconv --describe print.
#include "listing.h"

#include "charset_names.h"

#include <string.h>

#include <algorithm>
#include <vector>

namespace qlconv {

namespace {

struct Line {
    std::string names;
    const CharSetName *row;
    Wrapper wrapper = Wrapper::None;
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

// Bytes per character as a user counts them. The plug-in's table gives
// UTF-8 up to 6 (the old limit, beyond U+10FFFF) and UTF-16 in 16-bit units.
std::string Widths(const Line &line)
{
    const CharSetName &row = *line.row;
    if (line.wrapper == Wrapper::Ascii) {
        return "1";
    }
    if (row.layout == Layout::Utf8) {
        return "1-4";
    }
    if (row.layout == Layout::Utf16) {
        return "2 or 4";
    }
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

// The aliases of a line's set, with their notes.
std::string AliasesOf(const CharSetName &row)
{
    std::string text;
    for (size_t i = 0; i < kAliasCount; ++i) {
        const Alias &alias = kAliases[i];
        const CharSetName *named = FindCharSetName(alias.name);
        if (alias.wrapper != Wrapper::None || named == nullptr || named->charSetId != row.charSetId) {
            continue;
        }
        text += text.empty() ? "" : " ";
        text += alias.alias;
        if (alias.note != nullptr) {
            text += " (" + std::string(alias.note) + ")";
        }
    }
    return text;
}

void ListCharSets(FILE *out)
{
    std::vector<Line> lines = GroupNames();
    std::vector<std::string> descriptions, aliases;
    for (const Line &line : lines) {
        std::string description = line.row->description;
        if (line.row->layout == Layout::Lmbcs) {
            description += " (group " + std::to_string(line.row->lmbcsGroup) + ")";
        }
        descriptions.push_back(description);
        aliases.push_back(line.row->layout == Layout::Lmbcs ? std::string() : AliasesOf(*line.row));
    }
    // The names qlconv converts around one of the plug-in's sets.
    for (size_t i = 0; i < kAliasCount; ++i) {
        const Alias &alias = kAliases[i];
        if (alias.wrapper == Wrapper::None) {
            continue;
        }
        if (i > 0 && kAliases[i - 1].wrapper == alias.wrapper) {
            aliases.back() += aliases.back().empty() ? "" : " ";
            aliases.back() += alias.alias;
            continue;
        }
        lines.push_back({alias.alias, FindCharSetName(alias.name), alias.wrapper});
        descriptions.push_back(std::string(alias.note) + ", around " + alias.name);
        aliases.emplace_back();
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
        std::string widths = Widths(lines[i]);
        widths.resize(6, ' ');
        std::string id = std::to_string(lines[i].row->charSetId);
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
