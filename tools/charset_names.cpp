// The names qlconv accepts: one row per row of the plug-in's name table.
#include "charset_names.h"

#include <string.h>

namespace qlconv {

namespace {
// Keeps the many one-byte rows short. CharWalk takes each byte of such a set as a valid character,
// so FirstFault finds no fault in it; a set with lead and trail bytes must name its own layout
// instead.
constexpr Layout S = Layout::SingleByte;
} // namespace

// {name, description, CharSetId, minBytes, maxBytes, layout, LMBCS group}
// Rows that share a CharSetId are listed together; `qlconv -l` groups them.
const CharSetName kCharSetNames[] = {
    {"sjis", "Shift-JIS (Japanese)", 1, 1, 2, Layout::ShiftJis, 0},
    {"eucjp", "EUC-JP (Japanese)", 66, 1, 3, Layout::EucJp, 0},
    {"utf8", "UTF-8", 53, 1, 6, Layout::Utf8, 0},
    {"unicode", "UTF-16, platform byte order, no byte-order mark", 51, 1, 2, Layout::Utf16, 0},
    {"gbk", "GBK (Simplified Chinese)", 2, 1, 2, Layout::Gbk, 0},
    {"gb", "GBK (Simplified Chinese)", 2, 1, 2, Layout::Gbk, 0},
    {"big5", "Big5 (Traditional Chinese)", 3, 1, 2, Layout::Big5, 0},
    {"ksc", "KS C 5601 (Korean, EUC-KR / Unified Hangul)", 4, 1, 2, Layout::Ksc, 0},
    {"1250", "Windows-1250 (Central European)", 5, 1, 1, S, 0},
    {"cp1250", "Windows-1250 (Central European)", 5, 1, 1, S, 0},
    {"1251", "Windows-1251 (Cyrillic)", 6, 1, 1, S, 0},
    {"cp1251", "Windows-1251 (Cyrillic)", 6, 1, 1, S, 0},
    {"1252", "Windows-1252 (Western European)", 7, 1, 1, S, 0},
    {"cp1252", "Windows-1252 (Western European)", 7, 1, 1, S, 0},
    {"8859", "Windows-1252 (Western European)", 7, 1, 1, S, 0},
    {"1253", "Windows-1253 (Greek)", 8, 1, 1, S, 0},
    {"cp1253", "Windows-1253 (Greek)", 8, 1, 1, S, 0},
    {"1254", "Windows-1254 (Turkish)", 9, 1, 1, S, 0},
    {"cp1254", "Windows-1254 (Turkish)", 9, 1, 1, S, 0},
    {"1255", "Windows-1255 (Hebrew)", 10, 1, 1, S, 0},
    {"cp1255", "Windows-1255 (Hebrew)", 10, 1, 1, S, 0},
    {"1256", "Windows-1256 (Arabic)", 11, 1, 1, S, 0},
    {"cp1256", "Windows-1256 (Arabic)", 11, 1, 1, S, 0},
    {"1257", "Windows-1257 (Baltic)", 12, 1, 1, S, 0},
    {"cp1257", "Windows-1257 (Baltic)", 12, 1, 1, S, 0},
    {"1258", "Windows-1258 (Vietnamese)", 13, 1, 1, S, 0},
    {"cp1258", "Windows-1258 (Vietnamese)", 13, 1, 1, S, 0},
    {"8859_1", "ISO-8859-1 (Latin-1, Western European)", 14, 1, 1, S, 0},
    {"iso8859_1", "ISO-8859-1 (Latin-1, Western European)", 14, 1, 1, S, 0},
    {"8859_2", "ISO-8859-2 (Latin-2, Central European)", 15, 1, 1, S, 0},
    {"iso8859_2", "ISO-8859-2 (Latin-2, Central European)", 15, 1, 1, S, 0},
    {"8859_3", "ISO-8859-3 (Latin-3, South European)", 16, 1, 1, S, 0},
    {"iso8859_3", "ISO-8859-3 (Latin-3, South European)", 16, 1, 1, S, 0},
    {"8859_4", "ISO-8859-4 (Latin-4, North European)", 17, 1, 1, S, 0},
    {"iso8859_4", "ISO-8859-4 (Latin-4, North European)", 17, 1, 1, S, 0},
    {"8859_5", "ISO-8859-5 (Cyrillic)", 18, 1, 1, S, 0},
    {"iso8859_5", "ISO-8859-5 (Cyrillic)", 18, 1, 1, S, 0},
    {"8859_6", "ISO-8859-6 (Arabic)", 19, 1, 1, S, 0},
    {"iso8859_6", "ISO-8859-6 (Arabic)", 19, 1, 1, S, 0},
    {"8859_7", "ISO-8859-7 (Greek)", 20, 1, 1, S, 0},
    {"iso8859_7", "ISO-8859-7 (Greek)", 20, 1, 1, S, 0},
    {"8859_8", "ISO-8859-8 (Hebrew)", 21, 1, 1, S, 0},
    {"iso8859_8", "ISO-8859-8 (Hebrew)", 21, 1, 1, S, 0},
    {"8859_9", "ISO-8859-9 (Latin-5, Turkish)", 22, 1, 1, S, 0},
    {"iso8859_9", "ISO-8859-9 (Latin-5, Turkish)", 22, 1, 1, S, 0},
    {"437", "IBM PC code page 437 (US)", 25, 1, 1, S, 0},
    {"cp437", "IBM PC code page 437 (US)", 25, 1, 1, S, 0},
    {"737", "IBM PC code page 737 (Greek)", 26, 1, 1, S, 0},
    {"cp737", "IBM PC code page 737 (Greek)", 26, 1, 1, S, 0},
    {"775", "IBM PC code page 775 (Baltic)", 27, 1, 1, S, 0},
    {"cp775", "IBM PC code page 775 (Baltic)", 27, 1, 1, S, 0},
    {"850", "IBM PC code page 850 (Multilingual Latin-1)", 28, 1, 1, S, 0},
    {"cp850", "IBM PC code page 850 (Multilingual Latin-1)", 28, 1, 1, S, 0},
    {"851", "IBM PC code page 851 (Greek)", 29, 1, 1, S, 0},
    {"cp851", "IBM PC code page 851 (Greek)", 29, 1, 1, S, 0},
    {"852", "IBM PC code page 852 (Latin-2)", 30, 1, 1, S, 0},
    {"cp852", "IBM PC code page 852 (Latin-2)", 30, 1, 1, S, 0},
    {"855", "IBM PC code page 855 (Cyrillic)", 31, 1, 1, S, 0},
    {"cp855", "IBM PC code page 855 (Cyrillic)", 31, 1, 1, S, 0},
    {"857", "IBM PC code page 857 (Turkish)", 32, 1, 1, S, 0},
    {"cp857", "IBM PC code page 857 (Turkish)", 32, 1, 1, S, 0},
    {"860", "IBM PC code page 860 (Portuguese)", 33, 1, 1, S, 0},
    {"cp860", "IBM PC code page 860 (Portuguese)", 33, 1, 1, S, 0},
    {"861", "IBM PC code page 861 (Icelandic)", 34, 1, 1, S, 0},
    {"cp861", "IBM PC code page 861 (Icelandic)", 34, 1, 1, S, 0},
    {"862", "IBM PC code page 862 (Hebrew)", 35, 1, 1, S, 0},
    {"cp862", "IBM PC code page 862 (Hebrew)", 35, 1, 1, S, 0},
    {"863", "IBM PC code page 863 (Canadian French)", 36, 1, 1, S, 0},
    {"cp863", "IBM PC code page 863 (Canadian French)", 36, 1, 1, S, 0},
    {"864", "IBM PC code page 864 (Arabic)", 37, 1, 1, S, 0},
    {"cp864", "IBM PC code page 864 (Arabic)", 37, 1, 1, S, 0},
    {"865", "IBM PC code page 865 (Nordic)", 38, 1, 1, S, 0},
    {"cp865", "IBM PC code page 865 (Nordic)", 38, 1, 1, S, 0},
    {"866", "IBM PC code page 866 (Russian)", 39, 1, 1, S, 0},
    {"cp866", "IBM PC code page 866 (Russian)", 39, 1, 1, S, 0},
    {"869", "IBM PC code page 869 (Modern Greek)", 40, 1, 1, S, 0},
    {"cp869", "IBM PC code page 869 (Modern Greek)", 40, 1, 1, S, 0},
    {"874", "IBM PC code page 874 (Thai)", 41, 1, 1, S, 0},
    {"cp874", "IBM PC code page 874 (Thai)", 41, 1, 1, S, 0},
    {"cp037", "EBCDIC 037 (US/Canada)", 46, 1, 1, S, 0},
    {"cp1026", "EBCDIC 1026 (Turkish Latin-5)", 47, 1, 1, S, 0},
    {"cp500", "EBCDIC 500 (International)", 48, 1, 1, S, 0},
    {"cp875", "EBCDIC 875 (Greek)", 49, 1, 1, S, 0},
    {"lmbcs_1", "LMBCS, group for code page 850", 50, 1, 3, Layout::Lmbcs, 28},
    {"lmbcs_2", "LMBCS, group for code page 851", 50, 1, 3, Layout::Lmbcs, 29},
    {"lmbcs_3", "LMBCS, group for Windows-1255", 50, 1, 3, Layout::Lmbcs, 10},
    {"lmbcs_4", "LMBCS, group for Windows-1256", 50, 1, 3, Layout::Lmbcs, 11},
    {"lmbcs_5", "LMBCS, group for Windows-1251", 50, 1, 3, Layout::Lmbcs, 6},
    {"lmbcs_6", "LMBCS, group for code page 852", 50, 1, 3, Layout::Lmbcs, 30},
    {"lmbcs_8", "LMBCS, group for Windows-1254", 50, 1, 3, Layout::Lmbcs, 9},
    {"lmbcs_11", "LMBCS, group for code page 874", 50, 1, 3, Layout::Lmbcs, 41},
    {"lmbcs_16", "LMBCS, group for Shift-JIS", 50, 1, 3, Layout::Lmbcs, 1},
    {"lmbcs_17", "LMBCS, group for KS C 5601", 50, 1, 3, Layout::Lmbcs, 4},
    {"lmbcs_18", "LMBCS, group for Big5", 50, 1, 3, Layout::Lmbcs, 3},
    {"lmbcs_19", "LMBCS, group for GBK", 50, 1, 3, Layout::Lmbcs, 2},
    {"lmbcs_20", "LMBCS, group for UTF-16", 50, 1, 3, Layout::Lmbcs, 51},
    {"koi8-r", "KOI8-R (Russian)", 73, 1, 1, S, 0},
};

// Taken from the array itself, so a new row is counted without further change. The table has no
// end marker, and loops over it must stop at this count. It has to stand after the table, whose
// size is known only once its rows have been read.
const size_t kCharSetNameCount = sizeof kCharSetNames / sizeof kCharSetNames[0];

// Looks a name up by exact, case-sensitive comparison, so "SJIS" does not find "sjis". Aliases
// have rows of their own: "1252", "cp1252" and "8859" give three different pointers with the same
// id, 7. To tell whether two names mean the same set, compare ids, not pointers. For LMBCS the id
// is not enough: those rows all have 50 and differ in the group, which is itself the id of another
// row's set, as 1 (Shift-JIS) in "lmbcs_16".
const CharSetName *FindCharSetName(const char *name)
{
    // Rows are tried in table order and the first match ends the search, so a second row with a
    // name already used would never be found.
    for (size_t i = 0; i < kCharSetNameCount; ++i) {
        // The whole name must match, not just its start: "8859" passes over "8859_1" and "8859_2"
        // and finds only the Windows-1252 row. The name must not be null, since strcmp reads it.
        if (strcmp(kCharSetNames[i].name, name) == 0) {
            // Points into the constant table, so it stays valid for the whole run and the caller
            // must not free it.
            return &kCharSetNames[i];
        }
    }
    // An unknown name, or an empty one, ends here. Callers must test for null before they use the
    // row, above all before binding it to the reference that CharWalk's constructor takes.
    return nullptr;
}

} // namespace qlconv
