// EUC-JIS-2004 and Shift_JIS-2004 against glibc's iconv(3) (EUC-JISX0213,
// SHIFT_JISX0213), both ways: every code point written and every byte
// sequence read, as the other ICU sets are compared, and beside them the
// cells that hold two code points: the pair written, and the two cells of
// its parts read one after the other. Shared by the test and by
// bench/charsets/jisx0213_survey.py's program.
#ifndef QLCS_TESTS_ENGINE_JISX0213_JISX0213_COMPARE_H
#define QLCS_TESTS_ENGINE_JISX0213_JISX0213_COMPARE_H

#include "engine/icu/iconv_compare.h"

#include <stdint.h>
#include <string.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace jisx0213_compare {

struct Compared {
    const char *name;      // ours
    const char *glibcName; // glibc's
    const char *mapping;   // the mapping file under engine/jisx0213/
};

inline const std::vector<Compared> &Sets()
{
    static const std::vector<Compared> sets = {
        {"EUC-JIS-2004", "EUC-JISX0213", "qlcs-euc-jis-2004.ucm"},
        {"Shift_JIS-2004", "SHIFT_JISX0213", "qlcs-shift-jis-2004.ucm"},
        // Its cells are EUC-JIS-2004's (the cells of two code points taken from there).
        {"ISO-2022-JP-2004", "ISO-2022-JP-3", "qlcs-euc-jis-2004.ucm"},
    };
    return sets;
}

// The engine's row of `set`, with glibc's name for the comparison.
inline qlcs_engine::icu_sets::IcuSet Row(const Compared &set)
{
    for (size_t i = 0; i < qlcs_engine::icu_sets::kIcuSetCount; ++i) {
        qlcs_engine::icu_sets::IcuSet row = qlcs_engine::icu_sets::kIcuSets[i];
        if (strcmp(row.name, set.name) == 0) {
            row.glibcName = set.glibcName;
            return row;
        }
    }
    return {};
}

struct Cell {
    std::vector<uint32_t> text;
    std::string bytes;
};

// The round trips of a mapping file ("<U304B><U309A> \xA4\xF7 |0").
inline std::vector<Cell> RoundTrips(const std::string &path)
{
    std::vector<Cell> cells;
    std::ifstream file(path);
    const std::regex line(R"(^((<U[0-9A-F]+>)+) ((\\x[0-9A-F]{2})+) \|0$)");
    const std::regex codePoint(R"(<U([0-9A-F]+)>)");
    const std::regex byte(R"(\\x([0-9A-F]{2}))");
    std::string text;
    while (std::getline(file, text)) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            continue;
        }
        Cell cell;
        const std::string unicode = m[1], bytes = m[3];
        for (std::sregex_iterator it(unicode.begin(), unicode.end(), codePoint), end; it != end; ++it) {
            cell.text.push_back(uint32_t(std::stoul((*it)[1], nullptr, 16)));
        }
        for (std::sregex_iterator it(bytes.begin(), bytes.end(), byte), end; it != end; ++it) {
            cell.bytes += char(std::stoul((*it)[1], nullptr, 16));
        }
        cells.push_back(cell);
    }
    return cells;
}

inline std::string Utf8Of(const std::vector<uint32_t> &text)
{
    std::string utf8;
    for (uint32_t c : text) {
        utf8 += ::Utf8(c);
    }
    return utf8;
}

inline std::string Shown(const std::vector<uint32_t> &text)
{
    std::string shown;
    for (uint32_t c : text) {
        char cp[16];
        snprintf(cp, sizeof cp, "%sU+%04X", shown.empty() ? "" : "+", unsigned(c));
        shown += cp;
    }
    return shown;
}

// The cells of two code points: "write U+304B+U+309A: ours A4F7, iconv A4F7"
// for the pair, and "read A4ABA1F8: ..." for the cells of its two parts,
// where each part has a cell of its own.
inline void ComparePairs(const qlcs_host::Plugin &plugin, const qlcs_engine::icu_sets::IcuSet &set,
                         const std::vector<Cell> &cells, const iconv_compare::Report &report)
{
    qlcs_engine::Options strict;
    qlcs_engine::Converter writer(plugin, "UTF-8", set.name, strict);
    qlcs_engine::Converter reader(plugin, set.name, "UTF-8", strict);
    const auto single = [&](uint32_t c) -> const Cell * {
        for (const Cell &cell : cells) {
            if (cell.text.size() == 1 && cell.text[0] == c) {
                return &cell;
            }
        }
        return nullptr;
    };
    for (const Cell &pair : cells) {
        if (pair.text.size() != 2) {
            continue;
        }
        const std::string utf8 = Utf8Of(pair.text);
        const iconv_compare::Made a = iconv_compare::ByEngine(writer, utf8);
        const iconv_compare::Made b = iconv_compare::ByIconv("UTF-8", set.glibcName, utf8);
        if (a.ok != b.ok || a.bytes != b.bytes) {
            report("write " + Shown(pair.text) + ": ours " + iconv_compare::Shown(a) + ", iconv " +
                   iconv_compare::Shown(b));
        }
        const Cell *first = single(pair.text[0]);
        const Cell *second = single(pair.text[1]);
        if (first == nullptr || second == nullptr) {
            continue;
        }
        const std::string bytes = first->bytes + second->bytes;
        const iconv_compare::Made c = iconv_compare::ByEngine(reader, bytes);
        const iconv_compare::Made d = iconv_compare::ByIconv(set.glibcName, "UTF-8", bytes);
        if (c.ok != d.ok || c.bytes != d.bytes) {
            report("read " + iconv_compare::Hex(bytes) + ": ours " + iconv_compare::Shown(c) + ", iconv " +
                   iconv_compare::Shown(d));
        }
    }
}

// EUC's second plane, every cell: 8F, then A1-FE twice.
inline void CompareSecondPlane(const qlcs_host::Plugin &plugin, const qlcs_engine::icu_sets::IcuSet &set,
                               const iconv_compare::Report &report)
{
    qlcs_engine::Options strict;
    qlcs_engine::Converter reader(plugin, set.name, "UTF-8", strict);
    for (int row = 0xA1; row <= 0xFE; ++row) {
        for (int cell = 0xA1; cell <= 0xFE; ++cell) {
            const std::string bytes{'\x8F', char(row), char(cell)};
            const iconv_compare::Made a = iconv_compare::ByEngine(reader, bytes);
            const iconv_compare::Made b = iconv_compare::ByIconv(set.glibcName, "UTF-8", bytes);
            if (a.ok != b.ok || a.bytes != b.bytes) {
                report("read " + iconv_compare::Hex(bytes) + ": ours " + iconv_compare::Shown(a) + ", iconv " +
                       iconv_compare::Shown(b));
            }
        }
    }
}

// ISO-2022-JP-2004 (glibc's ISO-2022-JP-3), read: after each escape
// sequence, every byte, and for the sets of two bytes every pair of a first
// byte 21-7E and any second byte ("read 1B24284F2E22: ..."); escapes that
// are not the set's, and ESC & @. With `stride` above 1 the pairs are
// sampled: one in `stride`.
inline void CompareIso2022Reading(const qlcs_host::Plugin &plugin, const qlcs_engine::icu_sets::IcuSet &set,
                                  const iconv_compare::Report &report, int stride = 1)
{
    qlcs_engine::Options strict;
    qlcs_engine::Converter reader(plugin, set.name, "UTF-8", strict);
    const auto compare = [&](const std::string &bytes) {
        const iconv_compare::Made a = iconv_compare::ByEngine(reader, bytes);
        const iconv_compare::Made b = iconv_compare::ByIconv(set.glibcName, "UTF-8", bytes);
        if (a.ok != b.ok || a.bytes != b.bytes) {
            report("read " + iconv_compare::Hex(bytes) + ": ours " + iconv_compare::Shown(a) + ", iconv " +
                   iconv_compare::Shown(b));
        }
    };
    const struct {
        const char *escape;
        bool twoBytes;
    } kSets[] = {{"", false},         {"\x1B(B", false},   {"\x1B(J", false},   {"\x1B(I", false},   {"\x1B$@", true},
                 {"\x1B$B", true},    {"\x1B$(O", true},   {"\x1B$(Q", true},   {"\x1B$(P", true}};
    for (const auto &designated : kSets) {
        const std::string escape = designated.escape;
        for (int first = 0; first < 256; ++first) {
            compare(escape + char(first));
            if (!designated.twoBytes || first < 0x21 || first > 0x7E) {
                continue;
            }
            for (int second = 0; second < 256; ++second) {
                if ((first + second) % stride == 0) {
                    compare(escape + char(first) + char(second));
                }
            }
        }
    }
    // Escapes of other sets and of none, and a set named twice.
    for (const char *other : {"\x1B(A", "\x1B$A", "\x1B$(B", "\x1B$(D", "\x1B&@", "\x1B-A", "\x1B%G", "\x1B\x0A", "\x1B$",
                              "\x1B$(", "\x1B$B\x1B$B"}) {
        compare(std::string(other) + "$\"");
    }
}

// ISO-2022-JP-2004, written in context: where the set changes and where
// it stays, every ordered pair (and with `triples` triple) of characters of
// different sets (ASCII, a line end and a space, Roman's yen sign,
// half-width katakana, JIS X 0208, the first plane's other cells, a cell
// the 2004 edition added, the second plane) and each cell of two code
// points alone and after each of them ("write U+00A5+U+304B+U+309A: ...").
inline void CompareIso2022Writing(const qlcs_host::Plugin &plugin, const qlcs_engine::icu_sets::IcuSet &set,
                                  const std::vector<Cell> &cells, const iconv_compare::Report &report,
                                  bool triples = true)
{
    qlcs_engine::Options strict;
    qlcs_engine::Converter writer(plugin, "UTF-8", set.name, strict);
    const auto compare = [&](const std::vector<uint32_t> &text) {
        const std::string utf8 = Utf8Of(text);
        const iconv_compare::Made a = iconv_compare::ByEngine(writer, utf8);
        const iconv_compare::Made b = iconv_compare::ByIconv("UTF-8", set.glibcName, utf8);
        if (a.ok != b.ok || a.bytes != b.bytes) {
            report("write " + Shown(text) + ": ours " + iconv_compare::Shown(a) + ", iconv " + iconv_compare::Shown(b));
        }
    };
    const std::vector<uint32_t> kinds = {'a', '\\', '\n', ' ', 0xA5, 0x203E, 0xFF71, 0x3042, 0x4E9C, 0x4FF1,
                                         0x20B9F, 0x2000B, 0x20089, 0x304B, 0x02E5};
    for (uint32_t a : kinds) {
        for (uint32_t b : kinds) {
            compare({a, b});
            for (uint32_t c : kinds) {
                if (triples) {
                    compare({a, b, c});
                }
            }
        }
    }
    // The cell whose character the two tables differ on, after each set.
    for (uint32_t a : kinds) {
        compare({a, 0x2015});
    }
    for (const Cell &pair : cells) {
        if (pair.text.size() != 2) {
            continue;
        }
        compare(pair.text);
        for (uint32_t a : kinds) {
            compare({a, pair.text[0], pair.text[1]});
            compare({pair.text[0], pair.text[1], a});
        }
    }
}

} // namespace jisx0213_compare

#endif // QLCS_TESTS_ENGINE_JISX0213_JISX0213_COMPARE_H
