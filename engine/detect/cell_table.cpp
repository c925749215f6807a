#include "cell_table.h"

#include "byterules/scalar_codec.h"
#include "compiled_cells.h"
#include "sibling_sets.h"

#include <string.h>

#include <memory>
#include <mutex>

namespace qlcs_engine {
namespace detect {

namespace {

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
};

// The one character that `utf8` holds, or 0: the replacement "?", a
// control, U+FFFD, several characters or malformed output all mean the
// set has no such character.
uint32_t OneCharacter(const std::string &utf8)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    if (utf8.empty() || utf8 == "?") {
        return 0;
    }
    const qlutil::codec::Step step = qlutil::codec::DecodeUtf8(p, utf8.size());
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
    out->assign(cells.size(), 0);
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

namespace {

void PutNumber(std::string *out, uint64_t v)
{
    while (v >= 0x80) {
        *out += char(0x80 | (v & 0x7F));
        v >>= 7;
    }
    *out += char(v);
}

bool GetNumber(const unsigned char *data, size_t n, size_t *at, uint64_t *v)
{
    *v = 0;
    for (unsigned shift = 0; *at < n && shift < 64; shift += 7) {
        const unsigned char b = data[(*at)++];
        *v |= uint64_t(b & 0x7F) << shift;
        if ((b & 0x80) == 0) {
            return true;
        }
    }
    return false;
}

// Cells as runs of defined cells whose code points follow one another:
// the undefined cells before the run, its length, and its first code point
// less the one after the previous run's last (zigzag). Two zeros end it.
template <typename Cell>
void PutCells(std::string *out, const Cell *cells, size_t count)
{
    size_t i = 0;
    uint32_t next = 0;
    while (i < count) {
        size_t gap = 0;
        while (i < count && cells[i] == 0) {
            ++gap;
            ++i;
        }
        if (i == count) {
            break;
        }
        const size_t start = i;
        while (i + 1 < count && cells[i + 1] == cells[i] + 1) {
            ++i;
        }
        ++i;
        const int64_t delta = int64_t(cells[start]) - int64_t(next);
        PutNumber(out, gap);
        PutNumber(out, i - start);
        PutNumber(out, delta >= 0 ? uint64_t(delta) << 1 : (uint64_t(-delta) << 1) - 1);
        next = cells[i - 1] + 1;
    }
    PutNumber(out, 0);
    PutNumber(out, 0);
}

template <typename Cell>
bool GetCells(const unsigned char *data, size_t n, size_t *at, std::vector<Cell> *cells)
{
    size_t i = 0;
    uint32_t next = 0;
    for (;;) {
        uint64_t gap, length, zigzag;
        if (!GetNumber(data, n, at, &gap) || !GetNumber(data, n, at, &length)) {
            return false;
        }
        if (gap == 0 && length == 0) {
            return true;
        }
        if (!GetNumber(data, n, at, &zigzag) || gap + length > cells->size() - i) {
            return false;
        }
        i += gap;
        const int64_t delta = (zigzag & 1) != 0 ? -int64_t((zigzag + 1) >> 1) : int64_t(zigzag >> 1);
        uint32_t point = uint32_t(int64_t(next) + delta);
        if (uint64_t(point) + length - 1 > Cell(~Cell(0))) {
            return false;
        }
        for (uint64_t k = 0; k < length; ++k) {
            (*cells)[i++] = Cell(point++);
        }
        next = point;
    }
}

} // namespace

std::string CellTable::Serialize() const
{
    std::string out;
    PutNumber(&out, double_.empty() ? 0 : 1);
    PutNumber(&out, triple_.empty() ? 0 : 1);
    PutCells(&out, single_ + 0x80, 128);
    if (!double_.empty()) {
        PutCells(&out, double_.data(), double_.size());
    }
    if (!triple_.empty()) {
        PutCells(&out, triple_.data(), triple_.size());
    }
    return out;
}

CellTable CellTable::Deserialize(const unsigned char *data, size_t n)
{
    CellTable table;
    size_t at = 0;
    uint64_t hasDouble = 0, hasTriple = 0;
    std::vector<uint32_t> single(128, 0);
    if (!GetNumber(data, n, &at, &hasDouble) || !GetNumber(data, n, &at, &hasTriple) ||
        !GetCells(data, n, &at, &single)) {
        table.error_ = "the compiled cell table is damaged";
        return table;
    }
    for (unsigned b = 0; b < 0x80; ++b) {
        table.single_[b] = b;
        table.single_[b + 0x80] = single[b];
    }
    if (hasDouble != 0) {
        table.double_.assign(128 * 256, 0);
        if (!GetCells(data, n, &at, &table.double_)) {
            table.error_ = "the compiled cell table is damaged";
            return table;
        }
    }
    if (hasTriple != 0) {
        table.triple_.assign(94 * 94, 0);
        if (!GetCells(data, n, &at, &table.triple_)) {
            table.error_ = "the compiled cell table is damaged";
            return table;
        }
    }
    table.ok_ = at == n;
    if (!table.ok_) {
        table.error_ = "the compiled cell table is damaged";
    }
    return table;
}

bool CellTable::operator==(const CellTable &other) const
{
    return ok_ == other.ok_ && memcmp(single_, other.single_, sizeof single_) == 0 && double_ == other.double_ &&
           triple_ == other.triple_;
}

namespace {
const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
} // namespace

CellTable CellTable::Compiled(SetId set)
{
    const CompiledCells &cells = kCompiledCells[size_t(set)];
    if (cells.size == 0) {
        CellTable none;
        none.error_ = "no compiled cell table";
        return none;
    }
    static const auto values = [] {
        std::vector<int8_t> v(256, -1);
        for (int k = 0; k < 64; ++k) {
            v[uint8_t(kBase64[k])] = int8_t(k);
        }
        return v;
    }();
    // From base 64, four digits at a time; '=' pads the last group.
    size_t digits = cells.size;
    while (digits > 0 && cells.data[digits - 1] == '=') {
        --digits;
    }
    std::string bytes(digits / 4 * 3 + 3, '\0');
    size_t out = 0;
    int bad = 0;
    for (size_t i = 0; i < digits; i += 4) {
        uint32_t group = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int value = i + k < digits ? values[uint8_t(cells.data[i + k])] : 0;
            bad |= value;
            group = (group << 6) | uint32_t(value & 63);
        }
        bytes[out] = char(group >> 16);
        bytes[out + 1] = char(group >> 8);
        bytes[out + 2] = char(group);
        out += 3;
    }
    if (bad < 0) {
        CellTable damaged;
        damaged.error_ = "the compiled cell table is damaged";
        return damaged;
    }
    bytes.resize(digits * 6 / 8);
    return Deserialize(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

uint32_t CellTable::Lookup(const uint8_t *p, size_t length) const
{
    if (length == 1) {
        return single_[p[0]];
    }
    if (length == 2 && !double_.empty() && p[0] >= 0x80) {
        return double_[size_t(p[0] - 0x80) * 256 + p[1]];
    }
    if (length == 3 && !triple_.empty() && p[1] >= 0xA1 && p[2] >= 0xA1 && p[1] <= 0xFE && p[2] <= 0xFE) {
        return triple_[size_t(p[1] - 0xA1) * 94 + (p[2] - 0xA1)];
    }
    return 0;
}

CellTable CellTable::Build(const qlcs_host::Functions &functions, const std::string &baseDir, SetId set)
{
    CellTable table;
    const SetInfo &info = InfoOf(set);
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
        table.single_[uint8_t(cells[i][0])] = points[i];
    }
    if (info.layout != Layout::SingleByte) {
        table.double_.assign(128 * 256, 0);
        std::vector<size_t> index;
        cells.clear();
        for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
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
            table.double_[index[i]] = points[i] <= 0xFFFF ? uint16_t(points[i]) : 0; // every such set maps into the BMP
        }
    }
    if (info.layout == Layout::EucJp) {
        cells.clear();
        for (unsigned second = 0xA1; second <= 0xFE; ++second) {
            for (unsigned third = 0xA1; third <= 0xFE; ++third) {
                cells.push_back(std::string{char(0x8F), char(second), char(third)});
            }
        }
        ConvertCells(toUtf8, cells, &points);
        table.triple_.assign(points.size(), 0);
        for (size_t i = 0; i < points.size(); ++i) {
            table.triple_[i] = points[i] <= 0xFFFF ? uint16_t(points[i]) : 0;
        }
    }
    table.ok_ = true;
    return table;
}

const CellTable &TableOf(const qlcs_host::Functions &functions, const std::string &baseDir, SetId set)
{
    static std::mutex mutex;
    static std::unique_ptr<CellTable> tables[kSetCount];
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<CellTable> &table = tables[size_t(set)];
    if (!table) {
        CellTable built = CellTable::Compiled(set);
        if (!built.ok()) {
            built = CellTable::Build(functions, baseDir, set);
        }
        if (!built.ok()) {
            // Not kept: services found later (another base directory) still serve.
            thread_local CellTable failure;
            failure = std::move(built);
            return failure;
        }
        table = std::make_unique<CellTable>(std::move(built));
    }
    return *table;
}

} // namespace detect
} // namespace qlcs_engine
