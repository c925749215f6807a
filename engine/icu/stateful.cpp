// The shifted 7-bit sets' cells, asked of their ICU converter once, the
// state machine that reads through them, and the hand-over of the state
// to and from ICU's converter.
#include "stateful.h"
#include "kept_tables.h"

#include <string.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace qlcs_engine {
namespace stateful {

namespace {

constexpr uint8_t kSo = 0x0E, kSi = 0x0F, kEsc = 0x1B;

struct Built {
    Tables tables;
    std::vector<std::array<uint8_t, 4>> cells[kPlanes];
    std::vector<uint16_t> codePoints[kPlanes];
};

struct CloseConverter {
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, CloseConverter>;

std::array<uint8_t, 4> Utf8Cell(uint16_t c)
{
    if (c < 0x80) {
        return {uint8_t(c), 0, 0, 1};
    }
    if (c < 0x800) {
        return {uint8_t(0xC0 | (c >> 6)), uint8_t(0x80 | (c & 0x3F)), 0, 2};
    }
    return {uint8_t(0xE0 | (c >> 12)), uint8_t(0x80 | ((c >> 6) & 0x3F)), uint8_t(0x80 | (c & 0x3F)), 3};
}

// Feeds `bytes` to the converter (not the end of the input): true when
// they convert without a fault; `units` gets what they read as.
bool Feed(UConverter *converter, const std::string &bytes, std::vector<UChar> *units,
          std::vector<int32_t> *offsets = nullptr, size_t *consumed = nullptr)
{
    units->resize(bytes.size() + 8);
    if (offsets != nullptr) {
        offsets->resize(units->size());
    }
    const char *source = bytes.data();
    UChar *target = units->data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, units->data() + units->size(), &source, bytes.data() + bytes.size(),
                   offsets != nullptr ? offsets->data() : nullptr, false, &status);
    units->resize(size_t(target - units->data()));
    if (consumed != nullptr) {
        *consumed = size_t(source - bytes.data());
    }
    return U_SUCCESS(status);
}

// What puts a converter of the set in the state that reads `plane`'s
// cells, and what comes before each cell.
struct PlaneForm {
    const char *prefix;
    const char *beforeCell;
};

PlaneForm FormOf(Kind kind, int plane)
{
    switch (kind) {
    case Kind::Kr: return plane == kMain ? PlaneForm{"\x1B$)C\x0E", ""} : PlaneForm{nullptr, nullptr};
    case Kind::Hz: return plane == kMain ? PlaneForm{"~{", ""} : PlaneForm{nullptr, nullptr};
    case Kind::Cn:
        return plane == kMain         ? PlaneForm{"\x1B$)A\x0E", ""}
               : plane == kCnsPlane1 ? PlaneForm{"\x1B$)G\x0E", ""}
                                     : PlaneForm{"\x1B$*H", "\x1BN"};
    }
    return {nullptr, nullptr};
}

// Every cell of a plane read in its state, one row a call: the cells up to
// the first that does not read (which is left to ICU), then the rest of
// the row from a new start after it, so that each cell is read alone in
// the plane's state. A cell is kept when it reads as one unit of the BMP
// that is not a substitute.
void ReadPlane(UConverter *converter, Kind kind, int plane, Built *built)
{
    const PlaneForm form = FormOf(kind, plane);
    built->codePoints[plane].assign(kCells, 0);
    if (form.prefix == nullptr) {
        return;
    }
    const size_t cellLength = strlen(form.beforeCell) + 2;
    std::vector<UChar> units;
    std::vector<int32_t> offsets;
    for (int lead = 0; lead < 94; ++lead) {
        if (kind == Kind::Hz && lead == 0x7E - 0x21) {
            continue; // "~" starts an escape in HZ, never a pair
        }
        for (int from = 0; from < 94;) {
            ucnv_resetToUnicode(converter);
            if (!Feed(converter, form.prefix, &units) || !units.empty()) {
                return;
            }
            std::string bytes;
            for (int trail = from; trail < 94; ++trail) {
                bytes += form.beforeCell;
                bytes += char(0x21 + lead);
                bytes += char(0x21 + trail);
            }
            size_t consumed = 0;
            const bool whole = Feed(converter, bytes, &units, &offsets, &consumed);
            // The cells before the one that stopped the call (all of them
            // when none did) and each one's units.
            const size_t read = whole ? size_t(94 - from) : (consumed == 0 ? 0 : (consumed - 1) / cellLength);
            std::vector<int> count(94, 0);
            std::vector<UChar> unit(94, 0);
            for (size_t k = 0; k < units.size(); ++k) {
                const size_t cell = offsets[k] < 0 ? 94 : size_t(offsets[k]) / cellLength;
                if (cell < read) {
                    ++count[cell];
                    unit[cell] = units[k];
                }
            }
            for (size_t cell = 0; cell < read; ++cell) {
                const UChar c = unit[cell];
                if (count[cell] == 1 && !U16_IS_SURROGATE(c) && c != 0xFFFD && c != 0x1A && c != 0) {
                    built->codePoints[plane][size_t(lead) * 94 + size_t(from) + cell] = c;
                }
            }
            from += int(read) + 1; // past the cell that stopped it
        }
    }
}

std::unique_ptr<Built> Build(const char *name, bool swapsControls, bool)
{
    Kind kind;
    if (strcmp(name, "ISO_2022,locale=ko,version=0") == 0) {
        kind = Kind::Kr;
    } else if (strcmp(name, "ISO_2022,locale=zh,version=0") == 0) {
        kind = Kind::Cn;
    } else if (strcmp(name, "HZ") == 0) {
        kind = Kind::Hz;
    } else {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Each byte below 0x80 unshifted, as the engine reads it (the controls
    // that ICU's IBM converters swap swapped back: ISO-2022-KR reads
    // through one); the line ends as themselves.
    auto built = std::make_unique<Built>();
    built->tables.kind = kind;
    built->tables.asciiIsAscii = true;
    std::vector<UChar> units;
    for (int b = 0; b < 0x80; ++b) {
        memset(built->tables.ascii[b], 0, 4);
        if (b == kSo || b == kSi || b == kEsc || (kind == Kind::Hz && b == '~')) {
            continue;
        }
        ucnv_resetToUnicode(converter.get());
        if (!Feed(converter.get(), std::string(1, char(b)), &units) || units.size() != 1 ||
            U16_IS_SURROGATE(units[0])) {
            return nullptr;
        }
        const UChar c = swapsControls ? single_byte::ReadControl(units[0]) : units[0];
        if ((b == 0x0A || b == 0x0D) && c != b) {
            return nullptr;
        }
        const std::array<uint8_t, 4> cell = Utf8Cell(c);
        memcpy(built->tables.ascii[b], cell.data(), 4);
        built->tables.asciiIsAscii = built->tables.asciiIsAscii && c == b;
    }
    for (int plane = 0; plane < kPlanes; ++plane) {
        ReadPlane(converter.get(), kind, plane, built.get());
        built->cells[plane].resize(kCells);
        for (size_t k = 0; k < kCells; ++k) {
            const uint16_t c = built->codePoints[plane][k];
            built->cells[plane][k] =
                c == 0 ? std::array<uint8_t, 4>{} : Utf8Cell(swapsControls ? single_byte::ReadControl(c) : c);
        }
        built->tables.cells[plane] = reinterpret_cast<const uint8_t(*)[4]>(built->cells[plane].data());
        built->tables.codePoints[plane] = built->codePoints[plane].data();
    }
    return built;
}

inline __attribute__((always_inline)) size_t Cell(const uint8_t *b)
{
    return size_t(b[0] - 0x21) * 94 + size_t(b[1] - 0x21);
}

inline __attribute__((always_inline)) bool InCells(const uint8_t *b)
{
    return uint8_t(b[0] - 0x21) < 94 && uint8_t(b[1] - 0x21) < 94;
}

single_byte::Run ReadIso2022(const Tables &t, Machine *m, const uint8_t *src, size_t n, uint8_t *out)
{
    const bool cn = t.kind == Kind::Cn;
    const bool ascii = t.asciiIsAscii;
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    for (;;) {
        if (!m->shifted) {
            // ASCII, up to a shift, an escape or a byte above it.
            while (i < n) {
                const uint8_t b = src[i];
                if (b >= 0x80 || b == kSo || b == kSi || b == kEsc) {
                    break;
                }
                if (b == 0x0A || b == 0x0D) {
                    lines += b == 0x0A;
                    if (cn) { // a line ends the designations
                        m->g1 = m->g2 = kNoPlane;
                    }
                }
                if (ascii) {
                    *o++ = b;
                } else {
                    memcpy(o, t.ascii[b], 4);
                    o += t.ascii[b][3];
                }
                ++i;
            }
        } else {
            const uint8_t(*cells)[4] = t.cells[m->g1];
            const size_t start = i;
            while (i + 1 < n && InCells(src + i)) {
                const uint8_t *cell = cells[Cell(src + i)];
                if (cell[3] == 0) {
                    break;
                }
                memcpy(o, cell, 4);
                o += cell[3];
                i += 2;
            }
            m->empty = m->empty && i == start;
            if (m->empty) {
                break; // anything but a character just after SO is left to ICU
            }
            if (cn && i < n && (src[i] == 0x0A || src[i] == 0x0D)) {
                // A line ends the shift and the designations.
                lines += src[i] == 0x0A;
                *o++ = src[i++];
                m->shifted = false;
                m->g1 = m->g2 = kNoPlane;
                continue;
            }
        }
        if (i >= n) {
            break;
        }
        const uint8_t b = src[i];
        if (b == kSo && m->g1 != kNoPlane) {
            m->shifted = true;
            m->empty = true;
            ++i;
            continue;
        }
        if (b == kSi) {
            m->shifted = false;
            ++i;
            continue;
        }
        if (b != kEsc || i + 3 >= n) {
            break;
        }
        const uint8_t *e = src + i + 1;
        if (e[0] == '$' && e[1] == ')' && e[2] == (cn ? 'A' : 'C')) {
            m->g1 = kMain;
            i += 4;
            continue;
        }
        if (cn && e[0] == '$' && e[1] == ')' && e[2] == 'G') {
            m->g1 = kCnsPlane1;
            i += 4;
            continue;
        }
        if (cn && !m->shifted && e[0] == '$' && e[1] == '*' && e[2] == 'H') {
            m->g2 = kCnsPlane2;
            i += 4;
            continue;
        }
        if (cn && m->g2 == kCnsPlane2 && e[0] == 'N' && InCells(e + 1)) {
            const uint8_t *cell = t.cells[kCnsPlane2][Cell(e + 1)];
            if (cell[3] == 0) {
                break;
            }
            memcpy(o, cell, 4);
            o += cell[3];
            i += 4;
            continue;
        }
        break;
    }
    return {i, size_t(o - out), lines};
}

single_byte::Run ReadHz(const Tables &t, Machine *m, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    const uint8_t(*cells)[4] = t.cells[kMain];
    for (;;) {
        const size_t start = i;
        if (!m->shifted) {
            while (i < n) {
                const uint8_t b = src[i];
                if (b >= 0x80 || b == '~') {
                    break;
                }
                lines += b == 0x0A;
                if (t.asciiIsAscii) {
                    *o++ = b;
                } else {
                    memcpy(o, t.ascii[b], 4);
                    o += t.ascii[b][3];
                }
                ++i;
            }
        } else {
            while (i + 1 < n && src[i] != '~' && InCells(src + i)) {
                const uint8_t *cell = cells[Cell(src + i)];
                if (cell[3] == 0) {
                    break;
                }
                memcpy(o, cell, 4);
                o += cell[3];
                i += 2;
            }
        }
        m->empty = m->empty && i == start;
        if (i + 1 >= n || src[i] != '~') {
            break;
        }
        const uint8_t next = src[i + 1];
        if (next == '~') {
            *o++ = '~';
            m->empty = false;
        } else if ((next == '{' || next == '}') && !m->empty) {
            // a shift just after another is left to ICU, which reads it as a fault
            m->shifted = next == '{';
            m->empty = true;
        } else if (!m->shifted && next == 0x0A) {
            // a line continued: read as nothing
        } else {
            break;
        }
        i += 2;
    }
    return {i, size_t(o - out), lines};
}

} // namespace

const Tables *For(const char *name, bool swapsControls)
{
    return icu_tables::Kept<Built>(name, swapsControls, false, Build);
}

Machine Initial(const Tables &tables)
{
    Machine machine;
    if (tables.kind == Kind::Kr) {
        machine.g1 = kMain; // its one set needs no designation before SO
    }
    return machine;
}

single_byte::Run Read(const Tables &tables, Machine *machine, const uint8_t *src, size_t n, uint8_t *out)
{
    return tables.kind == Kind::Hz ? ReadHz(tables, machine, src, n, out)
                                   : ReadIso2022(tables, machine, src, n, out);
}

namespace {

// What a copy of the converter reads `bytes` as (not the end of the
// input); false for a fault.
bool Probe(const UConverter *converter, const std::string &bytes, std::vector<UChar> *units)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr copy(ucnv_clone(converter, &status));
    return U_SUCCESS(status) && Feed(copy.get(), bytes, units);
}

// A cell that reads as a different character in each of `planes`, so that
// what it reads as names the plane.
size_t TellingCell(const Tables &t, std::initializer_list<int> planes)
{
    for (size_t cell = 0; cell < kCells; ++cell) {
        bool telling = true;
        for (int plane : planes) {
            const uint16_t c = t.codePoints[plane][cell];
            telling = telling && c != 0;
            for (int other : planes) {
                telling = telling && (other == plane || t.codePoints[other][cell] != c);
            }
        }
        // Both bytes outside what reads as ASCII characters that start
        // something: never '~' (HZ).
        // Two bytes that differ (a lead the converter may hold then pairs
        // with the first, and what is read shows it), neither "~" (HZ).
        if (telling && cell / 94 != cell % 94 && cell / 94 != 0x7E - 0x21 && cell % 94 != 0x7E - 0x21) {
            return cell;
        }
    }
    return kCells;
}

std::string CellBytes(size_t cell)
{
    return std::string{char(0x21 + cell / 94), char(0x21 + cell % 94)};
}

// The bytes of a character of `plane` (empty when it has none).
std::string TellingBytes(const Tables &t, int plane)
{
    const size_t cell = TellingCell(t, {plane});
    return cell == kCells ? std::string() : CellBytes(cell);
}

} // namespace

std::string Prefix(const Tables &tables, const Machine &m)
{
    // A shift and a character after it (its reading dropped) where the
    // segment is no longer empty.
    const std::string character = m.shifted && !m.empty ? TellingBytes(tables, m.g1 == kNoPlane ? int(kMain) : int(m.g1)) : "";
    if (tables.kind == Kind::Hz) {
        return m.shifted ? "~{" + character : m.empty ? "~}" : "";
    }
    // (ISO-2022-KR's one set needs no designation: its converter takes SO
    // without one.)
    std::string bytes;
    if (m.g1 == kMain && tables.kind == Kind::Cn) {
        bytes += "\x1B$)A";
    } else if (m.g1 == kCnsPlane1) {
        bytes += "\x1B$)G";
    }
    if (m.g2 == kCnsPlane2) {
        bytes += "\x1B$*H";
    }
    if (m.shifted) {
        bytes += char(kSo) + character;
    }
    return bytes;
}

bool StateOf(const Tables &t, const UConverter *converter, Machine *m)
{
    Machine found;
    const bool cn = t.kind == Kind::Cn;
    const std::vector<int> planes = cn ? std::vector<int>{kMain, kCnsPlane1} : std::vector<int>{kMain};
    size_t cell = kCells;
    if (cn) {
        cell = TellingCell(t, {kMain, kCnsPlane1});
    } else {
        cell = TellingCell(t, {kMain});
    }
    if (cell == kCells) {
        return false;
    }
    // A character twice: two units of a plane when shifted, its four bytes
    // as ASCII when not (anything else: a byte held, or a state the machine
    // does not know).
    const std::string pair = CellBytes(cell);
    const std::string twice = pair + pair;
    const auto plane = [&](const std::vector<UChar> &units) {
        for (int p : planes) {
            if (units.size() == 2 && units[0] == t.codePoints[p][cell] && units[1] == units[0]) {
                return p;
            }
        }
        return int(kNoPlane);
    };
    std::vector<UChar> units;
    if (!Probe(converter, twice, &units)) {
        return false;
    }
    const bool ascii = units.size() == 4 && std::equal(units.begin(), units.end(), twice.begin());
    found.shifted = !ascii;
    if (found.shifted) {
        found.g1 = int8_t(plane(units));
        if (found.g1 == kNoPlane) {
            return false;
        }
    } else if (cn) {
        // What SO would shift to.
        if (Probe(converter, std::string(1, char(kSo)) + twice, &units)) {
            found.g1 = int8_t(plane(units));
            if (found.g1 == kNoPlane) {
                return false;
            }
        }
    } else {
        found.g1 = t.kind == Kind::Kr ? int8_t(kMain) : int8_t(kNoPlane);
    }
    // Whether a shift back would be a fault here.
    found.empty = !Probe(converter, t.kind == Kind::Hz ? "~}" : "\x0F", &units);
    if (found.empty && t.kind != Kind::Hz && !found.shifted) {
        return false; // not a state the machine puts ICU in
    }
    if (cn) {
        size_t g2Cell = kCells;
        for (size_t k = 0; k < kCells && g2Cell == kCells; ++k) {
            g2Cell = t.codePoints[kCnsPlane2][k] != 0 ? k : kCells;
        }
        if (g2Cell == kCells) {
            return false;
        }
        // (a character first where the segment is empty, in which ESC is a fault)
        const bool first = found.shifted && found.empty;
        if (Probe(converter, (first ? pair : "") + "\x1BN" + CellBytes(g2Cell), &units)) {
            if (units.size() != (first ? 2u : 1u) || units.back() != t.codePoints[kCnsPlane2][g2Cell]) {
                return false;
            }
            found.g2 = kCnsPlane2;
        }
    }
    *m = found;
    return true;
}

namespace {

struct BuiltWriting {
    WriteTables tables;
    std::vector<uint16_t> pairs[kPlanes];
    std::vector<uint16_t> single;
};

constexpr const char kKrHeader[] = "\x1B$)C"; // ICU writes it before the first character

// ICU's writing of `text` from a new start, flushed, every character it
// cannot write skipped.
std::string Written(UConverter *converter, const std::u16string &text)
{
    std::string out(text.size() * 8 + 64, '\0');
    ucnv_resetFromUnicode(converter);
    const UChar *source = reinterpret_cast<const UChar *>(text.data());
    char *target = out.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source + text.size(), nullptr, true, &status);
    out.resize(U_SUCCESS(status) ? size_t(target - out.data()) : 0);
    return out;
}

// The pieces of `bytes` between line feeds.
std::vector<std::string> Lines(const std::string &bytes)
{
    std::vector<std::string> lines(1);
    for (char b : bytes) {
        if (b == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += b;
        }
    }
    return lines;
}

uint16_t PairOf(const std::string &bytes, size_t at)
{
    if (at + 2 > bytes.size() || uint8_t(bytes[at] - 0x21) >= 94 || uint8_t(bytes[at + 1] - 0x21) >= 94) {
        return 0;
    }
    return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
}

bool StartsWith(const std::string &s, const std::string &start)
{
    return s.compare(0, start.size(), start) == 0;
}

// ISO-2022-KR: every BMP code point, each on a line of its own, as the
// engine gives it to ICU's converter: one byte, or SO, a pair and SI.
std::unique_ptr<BuiltWriting> BuildKrWriting(UConverter *converter, bool swapsControls)
{
    auto built = std::make_unique<BuiltWriting>();
    for (auto &plane : built->pairs) {
        plane.assign(0x10000, 0);
    }
    built->single.assign(0x10000, 0);
    std::vector<UChar> all;
    std::u16string text;
    for (uint32_t c = 0; c < 0x10000; ++c) {
        if ((c < 0xD800 || c > 0xDFFF) && c != 0x0A) {
            all.push_back(UChar(c));
            text += char16_t(swapsControls ? single_byte::WrittenControl(UChar(c)) : c);
            text += u'\n';
        }
    }
    std::string bytes = Written(converter, text);
    if (!StartsWith(bytes, kKrHeader)) {
        return nullptr;
    }
    const std::vector<std::string> lines = Lines(bytes.substr(strlen(kKrHeader)));
    if (lines.size() != all.size() + 1) {
        return nullptr;
    }
    for (size_t k = 0; k < all.size(); ++k) {
        const std::string &line = lines[k];
        if (line.size() == 1 && uint8_t(line[0]) < 0x80 && line[0] != char(kSo) && line[0] != char(kSi) &&
            line[0] != char(kEsc)) {
            built->single[all[k]] = uint16_t(0x100 | uint8_t(line[0]));
        } else if (line.size() == 4 && line[0] == char(kSo) && line[3] == char(kSi)) {
            built->pairs[kMain][all[k]] = PairOf(line, 1);
        }
    }
    built->single[0x0A] = 0x10A;
    WriteTables &t = built->tables;
    t.kind = Kind::Kr;
    for (int plane = 0; plane < kPlanes; ++plane) {
        t.pairs[plane] = built->pairs[plane].data();
        t.only[plane] = 0;
    }
    for (UChar c : all) {
        if (built->pairs[kMain][c] != 0 && built->single[c] == 0) {
            t.only[kMain] = c;
            break;
        }
    }
    t.single = built->single.data();
    return t.only[kMain] == 0 || built->single['a'] != (0x100 | 'a') ? nullptr : std::move(built);
}

std::unique_ptr<BuiltWriting> BuildWriting(const char *name, bool swapsControls, bool)
{
    Kind kind;
    if (strcmp(name, "ISO_2022,locale=ko,version=0") == 0) {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr converter(ucnv_open(name, &status));
        if (U_FAILURE(status)) {
            return nullptr;
        }
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
        return BuildKrWriting(converter.get(), swapsControls);
    }
    if (swapsControls) {
        return nullptr;
    }
    if (strcmp(name, "ISO_2022,locale=zh,version=0") == 0) {
        kind = Kind::Cn;
    } else if (strcmp(name, "HZ") == 0) {
        kind = Kind::Hz;
    } else {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    auto built = std::make_unique<BuiltWriting>();
    for (auto &plane : built->pairs) {
        plane.assign(0x10000, 0);
    }
    // Every code point from U+0080 on, each on a line of its own: a line
    // feed ends the shift and (ISO-2022-CN) the designations, so that each
    // is written as from the start.
    std::vector<UChar> all;
    std::u16string text;
    for (uint32_t c = 0x80; c < 0x10000; ++c) {
        if (c < 0xD800 || c > 0xDFFF) {
            all.push_back(UChar(c));
            text += char16_t(c);
            text += u'\n';
        }
    }
    std::vector<std::string> lines = Lines(Written(converter.get(), text));
    if (lines.size() != all.size() + 1) {
        return nullptr;
    }
    const std::string gb = kind == Kind::Cn ? "\x1B$)A\x0E" : "~{";
    for (size_t k = 0; k < all.size(); ++k) {
        const std::string &line = lines[k];
        const UChar c = all[k];
        if (kind == Kind::Hz) {
            // From the start: "~{" before it, from the next line on "~}" after it too.
            if ((line.size() == 4 || (line.size() == 6 && line.compare(4, 2, "~}") == 0)) && StartsWith(line, gb)) {
                built->pairs[kMain][c] = PairOf(line, 2);
            }
            continue;
        }
        if (line.size() == 8 && StartsWith(line, gb) && line[7] == '\x0F') {
            built->pairs[kMain][c] = PairOf(line, 5);
        } else if (line.size() == 8 && StartsWith(line, "\x1B$)G\x0E") && line[7] == '\x0F') {
            built->pairs[kCnsPlane1][c] = PairOf(line, 5);
        } else if (line.size() == 8 && StartsWith(line, "\x1B$*H\x1BN")) {
            built->pairs[kCnsPlane2][c] = PairOf(line, 6);
        }
    }
    WriteTables &t = built->tables;
    t.kind = kind;
    for (int plane = 0; plane < kPlanes; ++plane) {
        t.only[plane] = 0;
        for (UChar c : all) {
            bool only = built->pairs[plane][c] != 0;
            for (int other = 0; other < kPlanes; ++other) {
                only = only && (other == plane || built->pairs[other][c] == 0);
            }
            if (only) {
                t.only[plane] = c;
                break;
            }
        }
    }
    if (t.only[kMain] == 0 || (kind == Kind::Cn && (t.only[kCnsPlane1] == 0 || t.only[kCnsPlane2] == 0))) {
        return nullptr;
    }
    if (kind == Kind::Cn) {
        // What the GB 2312 characters are written as while plane 1 is in G1:
        // a pair of plane 1, or plane 2's after ESC N.
        const std::string before = "\x1B$)G\x0E" + std::string(1, char(built->pairs[kCnsPlane1][t.only[kCnsPlane1]] >> 8)) +
                                   char(built->pairs[kCnsPlane1][t.only[kCnsPlane1]] & 0xFF);
        std::vector<UChar> both;
        text.clear();
        for (UChar c : all) {
            if (built->pairs[kMain][c] != 0) {
                both.push_back(c);
                text += char16_t(t.only[kCnsPlane1]);
                text += char16_t(c);
                text += u'\n';
            }
        }
        lines = Lines(Written(converter.get(), text));
        if (lines.size() != both.size() + 1) {
            return nullptr;
        }
        for (size_t k = 0; k < both.size(); ++k) {
            const std::string &line = lines[k];
            if (line.size() == before.size() + 3 && StartsWith(line, before) && line.back() == '\x0F') {
                built->pairs[kCnsPlane1][both[k]] = PairOf(line, before.size());
            } else if (line.size() == before.size() + 9 && StartsWith(line, before + "\x1B$*H\x1BN") &&
                       line.back() == '\x0F') {
                built->pairs[kCnsPlane2][both[k]] = PairOf(line, before.size() + 6);
            }
        }
    }
    for (int plane = 0; plane < kPlanes; ++plane) {
        t.pairs[plane] = built->pairs[plane].data();
    }
    t.single = nullptr;
    return built;
}

inline __attribute__((always_inline)) uint8_t *PutPair(uint8_t *o, uint16_t pair)
{
    o[0] = uint8_t(pair >> 8);
    o[1] = uint8_t(pair);
    return o + 2;
}

// The well-formed three-byte UTF-8 character at src[i] (i + 2 < n), or 0.
inline __attribute__((always_inline)) uint32_t ThreeByte(const uint8_t *src, size_t i)
{
    const uint8_t lead = src[i], second = src[i + 1], third = src[i + 2];
    if ((lead & 0xF0) != 0xE0 || (second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) {
        return 0;
    }
    const uint32_t c = uint32_t(lead & 0x0F) << 12 | uint32_t(second & 0x3F) << 6 | (third & 0x3F);
    return c < 0x800 || (c >= 0xD800 && c <= 0xDFFF) ? 0 : c;
}

// A run of three-byte UTF-8 characters that `pairs` holds, from src[*i],
// written as the pairs alone (the shift they need already written).
inline __attribute__((always_inline)) uint8_t *PairRun(const uint16_t *pairs, const uint8_t *src, size_t *i, size_t n,
                                                       uint8_t *o)
{
    size_t k = *i;
    while (k + 2 < n) {
        const uint16_t pair = pairs[ThreeByte(src, k)]; // (none for 0)
        if (pair == 0) {
            break;
        }
        o = PutPair(o, pair);
        k += 3;
    }
    *i = k;
    return o;
}

single_byte::Run WriteCn(const WriteTables &t, Writer *w, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    const uint16_t *gb = t.pairs[kMain], *cns1 = t.pairs[kCnsPlane1], *cns2 = t.pairs[kCnsPlane2];
    while (i < n) {
        // A run of characters of the set in G1, while shifted to it: the
        // pairs alone (the set in G1 is tried first, as below).
        if (w->shifted) {
            o = PairRun(w->g1 == kMain ? gb : cns1, src, &i, n, o);
            if (i >= n) {
                break;
            }
        }
        const uint8_t b = src[i];
        if (b < 0x80) {
            if (b == kSo || b == kSi || b == kEsc) {
                break; // not written by ICU: a fault there
            }
            if (w->shifted) {
                *o++ = kSi;
                w->shifted = false;
            }
            if (b == 0x0A || b == 0x0D) { // a line ends the designations
                w->g1 = w->g2 = kNoPlane;
                lines += b == 0x0A;
            }
            *o++ = b;
            ++i;
            continue;
        }
        uint32_t c = 0;
        const size_t length = single_byte::NextBmp(src, i, n, &c);
        if (length == 0) {
            break;
        }
        // The set in G1 first (GB 2312 when none is), then the other; CNS
        // 11643 gives the character in plane 1 or plane 2.
        int plane = kNoPlane;
        uint16_t pair = 0;
        const bool cnsFirst = w->g1 == kCnsPlane1;
        if (gb[c] != 0 && !(cnsFirst && (cns1[c] != 0 || cns2[c] != 0))) {
            plane = kMain, pair = gb[c];
        } else if (cns1[c] != 0) {
            plane = kCnsPlane1, pair = cns1[c];
        } else if (cns2[c] != 0) {
            plane = kCnsPlane2, pair = cns2[c];
        } else {
            break;
        }
        if (plane == kCnsPlane2) {
            if (w->g2 != kCnsPlane2) {
                memcpy(o, "\x1B$*H", 4);
                o += 4;
                w->g2 = kCnsPlane2;
            }
            o[0] = kEsc;
            o[1] = 'N';
            o = PutPair(o + 2, pair);
        } else {
            if (w->g1 != plane) {
                memcpy(o, plane == kMain ? "\x1B$)A" : "\x1B$)G", 4);
                o += 4;
                w->g1 = int8_t(plane);
            }
            if (!w->shifted) {
                *o++ = kSo;
                w->shifted = true;
            }
            o = PutPair(o, pair);
        }
        i += length;
    }
    return {i, size_t(o - out), lines};
}

single_byte::Run WriteHz(const WriteTables &t, Writer *w, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    const uint16_t *gb = t.pairs[kMain];
    while (i < n) {
        if (w->shifted) {
            o = PairRun(gb, src, &i, n, o);
            if (i >= n) {
                break;
            }
        }
        const uint8_t b = src[i];
        if (b < 0x80) {
            if (b == '~') { // "~~" in either state
                *o++ = '~';
                *o++ = '~';
                ++i;
                continue;
            }
            if (!w->started || w->shifted) {
                *o++ = '~';
                *o++ = '}';
                w->started = true;
                w->shifted = false;
            }
            lines += b == 0x0A;
            *o++ = b;
            ++i;
            continue;
        }
        uint32_t c = 0;
        const size_t length = single_byte::NextBmp(src, i, n, &c);
        if (length == 0 || gb[c] == 0) {
            break;
        }
        if (!w->started || !w->shifted) {
            *o++ = '~';
            *o++ = '{';
            w->started = true;
            w->shifted = true;
        }
        o = PutPair(o, gb[c]);
        i += length;
    }
    return {i, size_t(o - out), lines};
}

single_byte::Run WriteKr(const WriteTables &t, Writer *w, const uint8_t *src, size_t n, uint8_t *out)
{
    uint64_t lines = 0;
    uint8_t *o = out;
    size_t i = 0;
    const uint16_t *pairs = t.pairs[kMain];
    while (i < n) {
        if (w->shifted) {
            o = PairRun(pairs, src, &i, n, o);
            if (i >= n) {
                break;
            }
        }
        uint32_t c = 0;
        const size_t length = single_byte::NextBmp(src, i, n, &c);
        const uint16_t single = length == 0 ? 0 : t.single[c];
        const uint16_t pair = length == 0 ? 0 : pairs[c];
        if (single == 0 && pair == 0) {
            break;
        }
        if (!w->started) {
            memcpy(o, kKrHeader, 4);
            o += 4;
            w->started = true;
        }
        if (single != 0) {
            if (w->shifted) {
                *o++ = kSi;
                w->shifted = false;
            }
            *o++ = uint8_t(single);
            lines += c == 0x0A;
        } else {
            if (!w->shifted) {
                *o++ = kSo;
                w->shifted = true;
            }
            o = PutPair(o, pair);
        }
        i += length;
    }
    return {i, size_t(o - out), lines};
}

// What a copy of the writer writes `text` as (not flushed); false for a
// character it cannot write.
bool WrittenByCopy(const UConverter *converter, const std::u16string &text, std::string *bytes)
{
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr copy(ucnv_clone(converter, &status));
    if (U_FAILURE(status)) {
        return false;
    }
    bytes->assign(text.size() * 8 + 16, '\0');
    const UChar *source = reinterpret_cast<const UChar *>(text.data());
    char *target = bytes->data();
    status = U_ZERO_ERROR;
    ucnv_fromUnicode(copy.get(), &target, bytes->data() + bytes->size(), &source, source + text.size(), nullptr, false,
                     &status);
    bytes->resize(size_t(target - bytes->data()));
    return U_SUCCESS(status);
}

std::string PairBytes(uint16_t pair)
{
    return std::string{char(pair >> 8), char(pair & 0xFF)};
}

} // namespace

const WriteTables *WritingFor(const char *name, bool swapsControls)
{
    return icu_tables::Kept<BuiltWriting>(name, swapsControls, true, BuildWriting);
}

single_byte::Run Write(const WriteTables &tables, Writer *writer, const uint8_t *src, size_t n, uint8_t *out)
{
    switch (tables.kind) {
    case Kind::Hz: return WriteHz(tables, writer, src, n, out);
    case Kind::Kr: return WriteKr(tables, writer, src, n, out);
    default: return WriteCn(tables, writer, src, n, out);
    }
}

std::u16string WriterPrefix(const WriteTables &t, const Writer &w)
{
    std::u16string text;
    if (t.kind == Kind::Hz || t.kind == Kind::Kr) {
        if (w.started) {
            text += w.shifted ? char16_t(t.only[kMain]) : u'a';
        }
        return text;
    }
    if (w.g2 == kCnsPlane2) {
        text += char16_t(t.only[kCnsPlane2]);
    }
    if (w.g1 != kNoPlane) {
        text += char16_t(t.only[w.g1]);
        if (!w.shifted) {
            text += u'a';
        }
    }
    return text;
}

bool WriterStateOf(const WriteTables &t, const UConverter *converter, Writer *w)
{
    Writer found;
    std::string bytes;
    if (t.kind == Kind::Kr) {
        if (!WrittenByCopy(converter, u"a", &bytes)) {
            return false;
        }
        found.started = bytes != std::string(kKrHeader) + "a";
        found.shifted = bytes == "\x0F" "a";
        if (found.started && !found.shifted && bytes != "a") {
            return false;
        }
        *w = found;
        return true;
    }
    const std::string gb = PairBytes(t.pairs[kMain][t.only[kMain]]);
    if (t.kind == Kind::Hz) {
        if (!WrittenByCopy(converter, u"a", &bytes)) {
            return false;
        }
        const bool ascii = bytes == "a";
        if (!ascii && bytes != "~}a") {
            return false;
        }
        if (!WrittenByCopy(converter, std::u16string(1, char16_t(t.only[kMain])), &bytes)) {
            return false;
        }
        const bool shifted = bytes == gb;
        if ((!shifted && bytes != "~{" + gb) || (shifted && ascii)) {
            return false;
        }
        found.started = ascii || shifted;
        found.shifted = shifted;
        *w = found;
        return true;
    }
    if (!WrittenByCopy(converter, std::u16string(1, char16_t(t.only[kMain])), &bytes)) {
        return false;
    }
    const std::string so(1, char(kSo));
    if (bytes == gb || bytes == so + gb) {
        found.g1 = kMain;
        found.shifted = bytes == gb;
    } else if (bytes == "\x1B$)A" + gb || bytes == "\x1B$)A" + so + gb) {
        found.shifted = bytes.size() == 6;
        const std::string cns1 = PairBytes(t.pairs[kCnsPlane1][t.only[kCnsPlane1]]);
        if (!WrittenByCopy(converter, std::u16string(1, char16_t(t.only[kCnsPlane1])), &bytes)) {
            return false;
        }
        const std::string shift = found.shifted ? "" : so;
        if (bytes == shift + cns1) {
            found.g1 = kCnsPlane1;
        } else if (bytes != "\x1B$)G" + shift + cns1) {
            return false;
        }
    } else {
        return false;
    }
    if (found.shifted && found.g1 == kNoPlane) {
        return false;
    }
    const std::string cns2 = "\x1BN" + PairBytes(t.pairs[kCnsPlane2][t.only[kCnsPlane2]]);
    if (!WrittenByCopy(converter, std::u16string(1, char16_t(t.only[kCnsPlane2])), &bytes)) {
        return false;
    }
    if (bytes == cns2) {
        found.g2 = kCnsPlane2;
    } else if (bytes != "\x1B$*H" + cns2) {
        return false;
    }
    found.started = true;
    *w = found;
    return true;
}

} // namespace stateful
} // namespace qlcs_engine
