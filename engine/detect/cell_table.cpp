/*
 * Maps the characters of a legacy character set to Unicode code points, with 0 standing for a
 * character the set does not define. TableOf hands out one table per set: it takes the compiled
 * arrays when there are some and otherwise has Build convert the set's characters into UTF-8
 * through the plug-in. Build sends them through ConvertCells in batches, and OneCharacter judges
 * each result. Either way the table ends up with the same array shapes, so Lookup does the same
 * index arithmetic on both. Kept tables sit in a static array behind a mutex and are read without
 * it afterwards.
 */
#include "cell_table.h"

#include "byterules/scalar_codec.h"
#include "compiled_cells.h"
#include "sibling_sets.h"

#include <string.h>

#include <iterator>
#include <memory>
#include <mutex>

namespace qlcs_engine {
namespace detect {

namespace {

// Indexed by the numeric value of SetId, so the rows must stay in the order of that enum; the
// array size catches a surplus row but not two swapped ones. A row has either a plug-in name or a
// built-in array, and Build relies on that when it chooses its path.
const SetInfo kSets[kSetCount] = {
    {"eucjp", "EUC-JP", "EUC-JP", Layout::EucJp, Script::Japanese, nullptr},
    {"sjis", "Shift_JIS", "Shift_JIS", Layout::ShiftJis, Script::Japanese, nullptr},
    {"ksc", "CP949", "CP949", Layout::Ksc, Script::Korean, nullptr},
    {"gbk", "GBK", "GBK", Layout::Gbk, Script::Chinese, nullptr},
    {"big5", "Big5", "Big5", Layout::Big5, Script::Chinese, nullptr},
    {"cp1252", "windows-1252", "windows-1252", Layout::SingleByte, Script::Latin, nullptr},
    {"cp1250", "windows-1250", "windows-1250", Layout::SingleByte, Script::Latin, nullptr},
    {"iso8859_2", "ISO-8859-2", "ISO-8859-2", Layout::SingleByte, Script::Latin, nullptr},
    {"cp1251", "windows-1251", "windows-1251", Layout::SingleByte, Script::Cyrillic, nullptr},
    {"koi8-r", "KOI8-R", "KOI8-R", Layout::SingleByte, Script::Cyrillic, nullptr},
    {"cp850", "IBM850", "IBM850", Layout::SingleByte, Script::Latin, nullptr},
    {"cp437", nullptr, "IBM437", Layout::SingleByte, Script::Latin, nullptr},
    {"cp866", "IBM866", "IBM866", Layout::SingleByte, Script::Cyrillic, nullptr},
    {"cp1254", "windows-1254", "windows-1254", Layout::SingleByte, Script::Latin, nullptr},
    {"cp1257", "windows-1257", "windows-1257", Layout::SingleByte, Script::Latin, nullptr},
    {nullptr, "KOI8-U", "KOI8-U", Layout::SingleByte, Script::Cyrillic, kKoi8U},
    {nullptr, "ISO-8859-15", "ISO-8859-15", Layout::SingleByte, Script::Latin, kIso8859_15},
    {nullptr, "macintosh", "macintosh", Layout::SingleByte, Script::Latin, kMacRoman},
    {"cp1253", "windows-1253", "windows-1253", Layout::SingleByte, Script::Greek, nullptr},
    {"iso8859_7", "ISO-8859-7", "ISO-8859-7", Layout::SingleByte, Script::Greek, nullptr},
    {"cp1255", "windows-1255", "windows-1255", Layout::SingleByte, Script::Hebrew, nullptr},
    {"iso8859_8", "ISO-8859-8", "ISO-8859-8", Layout::SingleByte, Script::Hebrew, nullptr},
    {"cp1256", "windows-1256", "windows-1256", Layout::SingleByte, Script::Arabic, nullptr},
    {"iso8859_6", "ISO-8859-6", "ISO-8859-6", Layout::SingleByte, Script::Arabic, nullptr},
    {"cp874", "IBM874", "IBM874", Layout::SingleByte, Script::Thai, nullptr},
    {"iso8859_5", "ISO-8859-5", "ISO-8859-5", Layout::SingleByte, Script::Cyrillic, nullptr},
    {nullptr, "ISO-8859-13", "ISO-8859-13", Layout::SingleByte, Script::Latin, kIso8859_13},
    {"cp1258", "windows-1258", "windows-1258", Layout::SingleByte, Script::Vietnamese, nullptr},
};

// The one character that `utf8` holds, or 0: the replacement "?", a
// control, U+FFFD, several characters or malformed output all mean the
// set has no such character.
uint32_t OneCharacter(const std::string &utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    // Losing a genuine "?" costs nothing here, because Build passes in only characters whose first
    // byte is 80 or above and fills in ASCII itself.
    if (utf8.empty() || utf8 == "?") {
        return 0;
    }
    const qlutil::codec::Step step = qlutil::codec::DecodeUtf8(p, utf8.size());
    // The length test turns away output with anything after its first character, such as a base
    // letter followed by a combining mark.
    if (step.kind != qlutil::codec::Kind::Whole || step.length != utf8.size()) {
        return 0;
    }
    if (step.codePoint < 0x20 || step.codePoint == 0x7F || step.codePoint == 0xFFFD) {
        return 0;
    }
    return step.codePoint;
}

// Converts each character of `cells` (byte strings) and gives each its
// code point. The characters go in one call, each followed by a line
// feed; when the output does not split into as many lines (a converter
// that joined or split a character), each is converted alone.
void ConvertCells(qlcs_host::Mapping &toUtf8, const std::vector<std::string> &cells, std::vector<uint32_t> *out)
{
    std::string batch;
    for (const std::string &cell : cells) {
        batch += cell;
        batch += '\n';
    }
    std::string utf8;
    const bool converted = toUtf8.Convert(batch, utf8).ok();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; converted && i < utf8.size(); ++i) {
        if (utf8[i] == '\n') {
            lines.push_back(utf8.substr(start, i - start));
            start = i + 1;
        }
    }
    // Zeros first, so that a cell whose own conversion fails below reads as undefined.
    out->assign(cells.size(), 0);
    // All three tests are needed to trust that line i belongs to cell i. Two cells giving "A\nB\n"
    // make two lines with start at 4, the size of the output; text left after the last line feed
    // would leave start short of it.
    if (converted && lines.size() == cells.size() && start == utf8.size()) {
        for (size_t i = 0; i < cells.size(); ++i) {
            (*out)[i] = OneCharacter(lines[i]);
        }
        return;
    }
    for (size_t i = 0; i < cells.size(); ++i) {
        std::string one;
        if (toUtf8.Convert(cells[i], one).ok()) {
            (*out)[i] = OneCharacter(one);
        }
    }
}

} // namespace

const SetInfo &InfoOf(SetId set) { return kSets[size_t(set)]; }

bool CellTable::operator==(const CellTable &other) const
{
    // Null matches only null, and memcmp runs only when both arrays exist. Contents are compared
    // rather than addresses, so a compiled table can equal one that Build made.
    const auto same = [](const uint16_t *a, const uint16_t *b, size_t n) {
        return (a == nullptr) == (b == nullptr) && (a == nullptr || memcmp(a, b, n * sizeof *a) == 0);
    };
    return ok_ == other.ok_ && memcmp(single_, other.single_, sizeof single_) == 0 &&
           same(double_, other.double_, kPairCount) && same(triple_, other.triple_, kTripleCount);
}

// Checks the count alone; the order of the compiled tables must follow SetId as well.
static_assert(std::size(kCompiledCells) == kSetCount, "a compiled table, or none, for every set");

CellTable CellTable::Compiled(SetId set)
{
    const CompiledCells &cells = kCompiledCells[size_t(set)];
    CellTable table;
    // A null single array marks a set compiled without a table; the result stays not ok(), which
    // sends TableOf on to Build.
    if (cells.single == nullptr) {
        table.error_ = "no compiled cell table";
        return table;
    }
    // The array holds only bytes 80-FF, so entry 0 is byte 80 and entry 7F is byte FF. The lower
    // half is ASCII mapped to itself, which leaves NUL with 0, the same value as an undefined
    // character.
    for (unsigned b = 0; b < 0x80; ++b) {
        table.single_[b] = b;
        table.single_[b + 0x80] = cells.single[b];
    }
    // These point straight at the compiled arrays, so built_ stays empty and copies of the table
    // cost no more than the single-byte part.
    table.double_ = cells.pairs;
    table.triple_ = cells.triples;
    table.ok_ = true;
    return table;
}

uint32_t CellTable::Lookup(const uint8_t *p, size_t length) const
{
    if (length == 1) {
        return single_[p[0]];
    }
    // The test on the lead keeps the subtraction from wrapping. For A4 A2 the index is 0x24 * 256
    // + 0xA2 = 9378.
    if (length == 2 && double_ != nullptr && p[0] >= 0x80) {
        return double_[size_t(p[0] - 0x80) * 256 + p[1]];
    }
    // Both bytes must lie in A1-FE, 94 values each, or the index would leave the array or hit
    // another row. For 8F B0 A1 it is 15 * 94 + 0 = 1410. The first byte is not looked at.
    if (length == 3 && triple_ != nullptr && p[1] >= 0xA1 && p[2] >= 0xA1 && p[1] <= 0xFE && p[2] <= 0xFE) {
        return triple_[size_t(p[1] - 0xA1) * 94 + (p[2] - 0xA1)];
    }
    return 0;
}

CellTable CellTable::Build(const qlcs_host::Functions &functions, const std::string &baseDir, SetId set)
{
    CellTable table;
    const SetInfo &info = InfoOf(set);
    // Must come before the plug-in is opened: these sets have a null pluginName, which the code
    // below uses as a string.
    if (info.builtIn != nullptr) {
        for (unsigned b = 0; b < 0x80; ++b) {
            table.single_[b] = b;
            table.single_[b + 0x80] = info.builtIn[b];
        }
        table.ok_ = true;
        return table;
    }
    qlcs_host::CharSet source(functions, info.pluginName, baseDir.empty() ? nullptr : baseDir.c_str());
    qlcs_host::Mapping toUtf8(source, "utf8");
    if (!source.ok() || !toUtf8.ok()) {
        table.error_ = std::string("cannot open ") + info.pluginName +
                       " into utf8: " + (source.ok() ? toUtf8.error() : source.error());
        return table;
    }
    for (unsigned b = 0; b < 0x80; ++b) {
        table.single_[b] = b;
    }
    std::vector<std::string> cells;
    std::vector<uint32_t> points;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        if (IsSingleHigh(info.layout, b)) {
            cells.emplace_back(1, char(b));
        }
    }
    ConvertCells(toUtf8, cells, &points);
    for (size_t i = 0; i < cells.size(); ++i) {
        // The cast matters where char is signed: byte A1 would otherwise become a negative index.
        table.single_[uint8_t(cells[i][0])] = points[i];
    }
    // Pairs, then EUC-JP's triples, in one owned vector.
    auto built = std::make_shared<std::vector<uint16_t>>();
    if (info.layout != Layout::SingleByte) {
        built->assign(kPairCount, 0);
        // Slot of each cell in the pair array, kept in step with cells because the layout's gaps
        // make the two numberings differ.
        std::vector<size_t> index;
        cells.clear();
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
            // 8F starts EUC-JP's three-byte characters, so its row of pairs stays zero and Quick
            // finds no two-byte character there.
            if (!IsLead(info.layout, lead) || (info.layout == Layout::EucJp && lead == 0x8F)) {
                continue;
            }
            for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
                if (IsTrail(info.layout, lead, trail)) {
                    cells.push_back(std::string{char(lead), char(trail)});
                    index.push_back(size_t(lead - 0x80) * 256 + trail);
                }
            }
        }
        ConvertCells(toUtf8, cells, &points);
        for (size_t i = 0; i < cells.size(); ++i) {
            (*built)[index[i]] = points[i] <= 0xFFFF ? uint16_t(points[i]) : 0; // every such set maps into the BMP
        }
    }
    if (info.layout == Layout::EucJp) {
        cells.clear();
        // Second byte outside, third inside: this is the order of the triple index, so appending
        // the results puts each at its slot right after the kPairCount pairs.
        for (unsigned second = 0xA1; second <= 0xFE; ++second) {
            for (unsigned third = 0xA1; third <= 0xFE; ++third) {
                cells.push_back(std::string{char(0x8F), char(second), char(third)});
            }
        }
        ConvertCells(toUtf8, cells, &points);
        for (const uint32_t point : points) {
            built->push_back(point <= 0xFFFF ? uint16_t(point) : 0);
        }
    }
    // The pointers are taken only now, since the appends above may have moved the vector's
    // storage. Handing over the shared_ptr leaves the storage in place, and each copy of the table
    // keeps it alive.
    if (!built->empty()) {
        table.double_ = built->data();
        table.triple_ = info.layout == Layout::EucJp ? built->data() + kPairCount : nullptr;
        table.built_ = std::move(built);
    }
    table.ok_ = true;
    return table;
}

const CellTable &TableOf(const qlcs_host::Functions &functions, const std::string &baseDir, SetId set)
{
    static std::mutex mutex;
    static std::unique_ptr<CellTable> tables[kSetCount];
    // Held through the build too, so two threads never build the same set twice; a first request
    // for one set also makes requests for others wait.
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<CellTable> &table = tables[size_t(set)];
    if (!table) {
        // With a compiled table, functions and baseDir go unused. Otherwise the first base
        // directory that works decides the table for the rest of the process.
        CellTable built = CellTable::Compiled(set);
        if (!built.ok()) {
            built = CellTable::Build(functions, baseDir, set);
        }
        if (!built.ok()) {
            // Not kept: services found later (another base directory) still serve.
            thread_local CellTable failure;
            // One slot per thread, so the returned reference holds this failure only until the
            // next failed request on the same thread, for whichever set.
            failure = std::move(built);
            return failure;
        }
        table = std::make_unique<CellTable>(std::move(built));
    }
    return *table;
}

} // namespace detect
} // namespace qlcs_engine
