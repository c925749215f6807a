// Conversion through ICU: the source decoded into UTF-16 with the input
// offset of every unit, then encoded, each fault placed and handled as
// the policy says.
#include "icu_route.h"

#include "char_walk.h"
#include "icu_sets.h"
#include "jisx0213/iso2022jp2004.h"
#include "jisx0213/jisx0213.h"
#include "jisx0213/loops.h"
#include "double_byte.h"
#include "read_memory.h"
#include "single_byte.h"
#include "split_rule.h"
#include "stateful.h"

#include <qlcs/services.h>

#include <string.h>
#include <strings.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucurr.h>
#include <unicode/uenum.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace qlcs_engine {

namespace {

// How a side's bytes are framed around its ICU converter.
enum class Form : uint8_t {
    Plain,     // the ICU converter as it is
    Utf8,      // UTF-8: a leading mark is dropped
    Utf16Mark, // UTF-16: the mark decides on input (else its NUL bytes, else big-endian); written with a mark
    Utf16Le,   // a leading mark of its own order is dropped; written without one
    Utf16Be,
    Utf32Mark,
    Utf32Le,
    Utf32Be,
    Ucs2, // read as UTF-16 is, the BMP alone; written in the machine's order without a mark
    Ucs4, // read as UTF-32 is; written big-endian without a mark
};

struct Side {
    Form form = Form::Plain;
    std::string converter; // ICU's name, for Plain and Utf8
    bool unicode = false;  // holds every code point
    std::string name;      // as the caller typed it
};

bool MachineBigEndian()
{
    const uint16_t one = 1;
    uint8_t first = 0;
    memcpy(&first, &one, 1);
    return first == 0;
}

Form MachineUtf16() { return MachineBigEndian() ? Form::Utf16Be : Form::Utf16Le; }

// The side of a plug-in set whose table is ICU's own converter, so that
// ICU reads and writes it exactly as the plug-in's path does; false for
// the sets the plug-in converts with tables of its own making (Shift-JIS,
// EUC-JP and ISO-2022-JP, the IBM PC code pages, LMBCS).
bool PluginSide(const ResolvedName &resolved, Side *side)
{
    switch (resolved.wrapper) {
    case Wrapper::Utf16: side->form = Form::Utf16Mark; side->unicode = true; return true;
    case Wrapper::Utf16Le: side->form = Form::Utf16Le; side->unicode = true; return true;
    case Wrapper::Utf16Be: side->form = Form::Utf16Be; side->unicode = true; return true;
    case Wrapper::Ascii: side->converter = "US-ASCII"; return true;
    case Wrapper::None: break;
    default: return false;
    }
    struct Same {
        uint32_t id;
        const char *converter;
    };
    // The services' converters for these ids, without patches.
    static const Same kSame[] = {
        {QLCS_CHARSET_ISO_8859_1, "ISO-8859-1"},   {QLCS_CHARSET_ISO_8859_2, "ISO-8859-2"},
        {QLCS_CHARSET_ISO_8859_3, "ISO-8859-3"},   {QLCS_CHARSET_ISO_8859_4, "ISO-8859-4"},
        {QLCS_CHARSET_ISO_8859_5, "ISO-8859-5"},   {QLCS_CHARSET_ISO_8859_6, "ISO-8859-6"},
        {QLCS_CHARSET_ISO_8859_7, "ISO-8859-7"},   {QLCS_CHARSET_ISO_8859_8, "ISO-8859-8"},
        {QLCS_CHARSET_ISO_8859_9, "ISO-8859-9"},   {QLCS_CHARSET_WINDOWS_1250, "windows-1250"},
        {QLCS_CHARSET_WINDOWS_1251, "windows-1251"}, {QLCS_CHARSET_WINDOWS_1252, "windows-1252"},
        {QLCS_CHARSET_WINDOWS_1253, "windows-1253"}, {QLCS_CHARSET_WINDOWS_1254, "windows-1254"},
        {QLCS_CHARSET_WINDOWS_1255, "windows-1255"}, {QLCS_CHARSET_WINDOWS_1256, "windows-1256"},
        {QLCS_CHARSET_WINDOWS_1257, "windows-1257"}, {QLCS_CHARSET_WINDOWS_1258, "windows-1258"},
        {QLCS_CHARSET_KOI8_R, "KOI8-R"},           {QLCS_CHARSET_EBCDIC_037, "ibm-37"},
        {QLCS_CHARSET_EBCDIC_500, "ibm-500"},      {QLCS_CHARSET_EBCDIC_1026, "ibm-1026"},
        {QLCS_CHARSET_EBCDIC_875, "ibm-875"},      {QLCS_CHARSET_GBK, "windows-936-2000"},
        {QLCS_CHARSET_BIG5, "windows-950-2000"},   {QLCS_CHARSET_KSC, "windows-949-2000"},
        {QLCS_CHARSET_IBM_874, "windows-874-2000"},
    };
    const CharSetName &row = *resolved.row;
    if (row.charSetId == QLCS_CHARSET_UTF8) {
        side->form = Form::Utf8;
        side->converter = "UTF-8";
        side->unicode = true;
        return true;
    }
    if (row.charSetId == QLCS_CHARSET_UTF16) {
        side->form = MachineUtf16(); // "unicode": the machine's order, no mark
        side->unicode = true;
        return true;
    }
    for (const Same &same : kSame) {
        if (same.id == row.charSetId && row.layout != Layout::Lmbcs) {
            side->converter = same.converter;
            return true;
        }
    }
    return false;
}

bool SideOf(const ResolvedName &resolved, Side *side)
{
    if (resolved.wrapper != Wrapper::Icu) {
        return PluginSide(resolved, side);
    }
    const icu_sets::IcuSet &set = *resolved.icu;
    side->unicode = set.unicode;
    switch (set.layout) {
    case icu_sets::IcuLayout::Utf32: side->form = Form::Utf32Mark; break;
    case icu_sets::IcuLayout::Utf32Le: side->form = Form::Utf32Le; break;
    case icu_sets::IcuLayout::Utf32Be: side->form = Form::Utf32Be; break;
    case icu_sets::IcuLayout::Ucs2: side->form = Form::Ucs2; break;
    case icu_sets::IcuLayout::Ucs4: side->form = Form::Ucs4; break;
    default: side->form = Form::Plain; side->converter = set.converter; break;
    }
    return true;
}

bool BigEndianForm(Form form) { return form == Form::Utf16Be || form == Form::Utf32Be; }
bool Wide(Form form) { return form == Form::Utf32Mark || form == Form::Utf32Le || form == Form::Utf32Be || form == Form::Ucs4; }
bool Guessed(Form form) { return form == Form::Utf16Mark || form == Form::Utf32Mark || form == Form::Ucs2 || form == Form::Ucs4; }

// ICU's converter for a side read or written in a known byte order.
std::string OrderedConverter(Form form, bool bigEndian)
{
    return std::string(Wide(form) ? "UTF-32" : "UTF-16") + (bigEndian ? "BE" : "LE");
}

// The converter that writes a side.
std::string WriterName(const Side &side)
{
    switch (side.form) {
    case Form::Plain:
    case Form::Utf8: return side.converter;
    case Form::Utf16Mark:
    case Form::Utf32Mark:
    case Form::Ucs2: return OrderedConverter(side.form, MachineBigEndian());
    case Form::Ucs4: return "UTF-32BE";
    default: return OrderedConverter(side.form, BigEndianForm(side.form));
    }
}

// ICU's own stop callback lets a default-ignorable code point the target
// lacks (U+200B, U+FEFF, U+2060...) pass as nothing, so a strict conversion
// would lose it with success. This one leaves every unmappable character an
// error, which the route reports, replaces or drops as asked.
void StopOnEveryUnmappable(const void *, UConverterFromUnicodeArgs *, const UChar *, int32_t, UChar32,
                           UConverterCallbackReason, UErrorCode *)
{
}

jisx0213::Codec *OpenConverter(const std::string &name, std::string *error)
{
    UErrorCode status = U_ZERO_ERROR;
    jisx0213::Codec *converter = jisx0213::Codec::Open(name.c_str(), &status);
    if (U_FAILURE(status)) {
        *error = "ICU cannot open its converter " + name + ": " + u_errorName(status);
        return nullptr;
    }
    status = U_ZERO_ERROR;
    if (UConverter *icu = converter->icu()) {
        ucnv_setToUCallBack(icu, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(icu, StopOnEveryUnmappable, nullptr, nullptr, nullptr, &status);
    }
    return converter;
}

using ConverterPtr = std::unique_ptr<jisx0213::Codec>;

std::string CodePointText(uint32_t codePoint)
{
    char text[16];
    snprintf(text, sizeof text, "U+%04X", unsigned(codePoint));
    return text;
}

std::string Where(uint64_t line, uint64_t offset)
{
    return "line " + std::to_string(line) + ", byte offset " + std::to_string(offset);
}

// Currency signs as ICU's currency data names them ("EUR" for the euro
// sign), for transliteration into sets that lack the sign.
const std::map<UChar32, std::string> &CurrencyCodes()
{
    static const std::map<UChar32, std::string> codes = [] {
        std::map<UChar32, std::string> found;
        UErrorCode status = U_ZERO_ERROR;
        UEnumeration *all = ucurr_openISOCurrencies(UCURR_COMMON | UCURR_NON_DEPRECATED, &status);
        if (U_FAILURE(status)) {
            return found;
        }
        int32_t length = 0;
        while (const char *code = uenum_next(all, &length, &status)) {
            if (U_FAILURE(status) || length != 3) {
                break;
            }
            UChar iso[4] = {UChar(code[0]), UChar(code[1]), UChar(code[2]), 0};
            UBool choice = false;
            int32_t symbolLength = 0;
            UErrorCode nameStatus = U_ZERO_ERROR;
            const UChar *symbol = ucurr_getName(iso, "en", UCURR_SYMBOL_NAME, &choice, &symbolLength, &nameStatus);
            if (U_FAILURE(nameStatus) || symbol == nullptr || symbolLength == 0) {
                continue;
            }
            UChar32 sign = 0;
            int32_t at = 0;
            U16_NEXT(symbol, at, symbolLength, sign);
            if (at == symbolLength && sign >= 0x80 && u_charType(sign) == U_CURRENCY_SYMBOL) {
                found.emplace(sign, std::string(code, 3)); // the first (common) currency of a sign
            }
        }
        uenum_close(all);
        return found;
    }();
    return codes;
}

// The code point that starts at units[at].
UChar32 CodePointAt(const std::vector<UChar> &units, size_t at)
{
    const UChar unit = units[at];
    if (U16_IS_LEAD(unit) && at + 1 < units.size() && U16_IS_TRAIL(units[at + 1])) {
        return U16_GET_SUPPLEMENTARY(unit, units[at + 1]);
    }
    return unit;
}

// Whether ICU's converter reads the byte 0x1A as U+001C (its IBM PC code
// pages, which swap 0x1A, 0x1C and 0x7F).
bool SwapsControls(const std::string &name)
{
    std::string ignored;
    ConverterPtr converter(OpenConverter(name, &ignored));
    if (!converter) {
        return false;
    }
    UChar unit = 0;
    UErrorCode status = U_ZERO_ERROR;
    const char byte = 0x1A;
    const int32_t length = converter->ToUChars(&unit, 1, &byte, 1, &status);
    return length == 1 && unit == 0x1C;
}

using single_byte::ReadControl;
using single_byte::WrittenControl;

} // namespace

struct IcuRoute::State {
    Side source, target;
    Options options;
    std::string *error = nullptr;
    ConverterPtr decoder, encoder, probe;
    std::u16string replacement;
    std::unique_ptr<icu::Transliterator> toLatin, toAscii;
    // ICU's IBM PC code pages read 0x1A, 0x1C and 0x7F as U+001C, U+007F
    // and U+001A, where every other converter reads them as themselves:
    // undone on each side whose ICU converter does so.
    bool sourceSwapsControls = false, targetSwapsControls = false;
    std::vector<UChar> unswapped;

    // Reading: the start held until the byte order or the mark is known.
    bool decided = false;
    std::vector<uint8_t> held;
    uint64_t heldAt = 0;
    uint64_t taken = 0; // input bytes taken so far
    // The input of the current chunk and a little before it, for the bytes
    // of a fault.
    std::vector<uint8_t> recent;
    uint64_t recentAt = 0;

    // One chunk decoded: its units, the input offset of each, and where
    // its faults stand among them.
    struct DecodeFault {
        size_t at; // in pivot
        FaultKind kind;
        uint64_t offset;
        std::string bytes;
        std::string what; // the description, when not made from the kind
    };

    // A side the plug-in converts itself, through UTF-8 and a converter of
    // the plug-in's path (`inner`). From such a source, the input is cut at
    // character boundaries and each piece converted whole, so that every
    // code point is placed at its source character; into such a target,
    // the UTF-8 is streamed into it and its faults placed through `placed`.
    enum class Chain : uint8_t { None, FromPlugin, ToPlugin };
    Chain chain = Chain::None;
    std::unique_ptr<Converter> inner;
    std::unique_ptr<Converter> innerAfterFault; // FromPlugin: small blocks, after a fault in a piece
    std::unique_ptr<SplitRule> rule;
    std::unique_ptr<CharWalk> walk;
    std::vector<uint8_t> pending; // FromPlugin: input not yet cut
    uint64_t pendingAt = 0;
    struct Placed {
        uint64_t utf8;   // offset in the UTF-8 given to `inner`
        uint64_t offset; // in the input
        uint64_t end;
        std::string bytes;
    };
    std::deque<Placed> placed; // ToPlugin: where the non-ASCII code points came from
    Layout pluginSource = Layout::Lmbcs; // FromPlugin: the source's layout
    bool pluginTargetPlain = false;      // ToPlugin: the target holds nothing between characters
    uint64_t utf8Fed = 0;
    std::string utf8;
    std::vector<uint8_t> innerOut;
    bool innerFirstTaken = false;
    bool FromPluginChunk(const uint8_t *data, size_t n, bool final);
    bool FromPluginPiece(const uint8_t *data, size_t n, uint64_t at, bool final);
    bool WriteToPlugin(bool final);
    bool FeedInner(const std::string &text, bool final);
    bool Place(const Fault &found, Fault *located) const;
    void TakeInnerFirst();
    // A single-byte set read into UTF-8 or written from it: runs of the
    // characters its tables answer for are converted by their loops, into
    // the caller's room where it is free (`direct`); ICU converts the rest
    // (Slow), where it is placed and handled as any other set's.
    enum class LaneKind : uint8_t { None, Read, Write };
    LaneKind lane = LaneKind::None;
    const single_byte::Tables *tables = nullptr;
    const double_byte::Tables *pairs = nullptr; // a double-byte set's, when it has no single-byte tables
    const jisx0213::LoopTables *jis = nullptr;  // EUC-JIS-2004's or Shift_JIS-2004's
    jisx0213::Iso2022JpReader *iso = nullptr;   // ISO-2022-JP-2004's reader, the decoder's own
    // A set with shifts read into UTF-8: the machine's state, and whether
    // ICU's converter holds the state instead (it has read the last bytes).
    const stateful::Tables *shifts = nullptr;
    stateful::Machine machine;
    // The same for a set with shifts written from UTF-8.
    const stateful::WriteTables *writeShifts = nullptr;
    stateful::Writer writer;
    bool icuHoldsState = false;
    uint8_t *direct = nullptr;
    size_t directRoom = 0, directUsed = 0;
    // The chunk a lane converts, copied into `recent` only when ICU must
    // convert some of it.
    const uint8_t *chunkData = nullptr;
    size_t chunkSize = 0;
    bool recentHasChunk = true;
    bool Read(const uint8_t *data, size_t n, uint64_t at, bool final);
    bool Lane(const uint8_t *data, size_t n, uint64_t at, bool final);
    bool LaneEnd(const uint8_t *data, size_t n, uint64_t at, bool final);
    bool ShiftedLane(const uint8_t *data, size_t n, uint64_t at, bool final);
    bool HandToIcu();
    bool ShiftedWriteLane(const uint8_t *data, size_t n, uint64_t at, bool final);
    bool HandToIcuWriter();
    bool Slow(const uint8_t *data, size_t n, uint64_t at, bool final);
    bool Pending() const;
    uint8_t *Room(size_t most, bool *inQueue);
    void Commit(size_t most, size_t written, bool inQueue);
    void Settle();
    std::vector<UChar> pivot;
    std::vector<uint64_t> offsets;
    std::vector<int32_t> callOffsets;
    std::vector<DecodeFault> faults;
    uint64_t pivotEnd = 0; // the input offset after the last byte decoded into the pivot
    // The last byte handed to the decoder, for a character it still holds
    // when the input ends.
    uint8_t lastByte = 0;

    std::vector<uint8_t> queue;
    size_t queueAt = 0;
    std::vector<char> scratch;
    uint64_t line = 1;
    bool markWritten = false;
    bool ended = false;
    bool stopped = false;
    Status stopStatus = Status::InputEmpty;
    Fault fault;
    bool hasFirst = false;
    Fault first;
    uint64_t replaced = 0;

    bool Open(std::string *why);
    void Restart(bool newOutput);
    size_t Drain(uint8_t *out, size_t room);
    bool Chunk(const uint8_t *data, size_t n, bool final);
    bool Decide(bool final, size_t *skip);
    bool Decode(const uint8_t *data, size_t n, uint64_t at, bool final);
    bool DecoderHoldsAByte() const;
    bool Write(bool final);
    bool EncodeRange(size_t from, size_t to);
    bool Encode(const UChar *text, size_t n, size_t *stoppedAt, size_t *badLength);
    bool EncodeUnits(const UChar *text, size_t n, size_t *stoppedAt, size_t *badLength);
    bool EncodeText(const std::u16string &text);
    bool Flush();
    bool Unmappable(size_t at, size_t length);
    bool Transliterate(size_t at, size_t length);
    bool Mappable(const icu::UnicodeString &text);
    bool Faulted(const Fault &found);
    void Lines(size_t from, size_t to);
    std::string Bytes(uint64_t from, uint64_t to) const;
    void Fail(const std::string &what, UErrorCode status);
    void Stop(Status status) { stopped = true; stopStatus = status; }
};

IcuRoute::IcuRoute() : state_(std::make_unique<State>()) {}
IcuRoute::~IcuRoute() = default;

bool IcuRoute::Wanted(const ResolvedName &source, const ResolvedName &target, const Options &options)
{
    // US-ASCII read with -c or //IGNORE: ICU's reader writes what the
    // target's replacement is (the plug-in's filter reads a "?").
    Side ignored;
    const bool asciiReplaced = source.wrapper == Wrapper::Ascii && options.policy != Policy::Strict &&
                               PluginSide(target, &ignored);
    return source.wrapper == Wrapper::Icu || target.wrapper == Wrapper::Icu || target.wrapper == Wrapper::Ascii ||
           options.transliterate || asciiReplaced;
}

bool PluginReplacement(const ResolvedName &target, const std::string &asked, const std::string &targetName,
                       std::string *bytes, std::string *error)
{
    bytes->clear();
    const CharSetName &row = *target.row;
    const bool unicode = row.layout == Layout::Utf8 || row.layout == Layout::Utf16;
    if (asked.empty() && !unicode) {
        return true;
    }
    const std::string text = asked.empty() ? std::string("\xEF\xBF\xBD") : asked;
    ResolvedName plain;
    plain.row = &row;
    Side side;
    if (!PluginSide(plain, &side)) {
        // The plug-in's own tables (Shift-JIS, EUC-JP, the IBM PC code
        // pages, LMBCS) all write ASCII as ASCII.
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7F; });
        if (!ascii) {
            *error = "the replacement \"" + ShownName(text) + "\" cannot be written in " + targetName;
            return false;
        }
        *bytes = text;
        return true;
    }
    std::string failure;
    ConverterPtr encoder(OpenConverter(WriterName(side), &failure));
    if (!encoder) {
        *error = failure;
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> units(text.size() + 1);
    int32_t length = 0;
    u_strFromUTF8(units.data(), int32_t(units.size()), &length, text.data(), int32_t(text.size()), &status);
    std::vector<char> out(size_t(length) * 4 + 16);
    int32_t written = 0;
    if (U_SUCCESS(status)) {
        written = encoder->FromUChars(out.data(), int32_t(out.size()), units.data(), length, &status);
    }
    if (U_FAILURE(status) || written <= 0) {
        *error = "the replacement \"" + ShownName(text) + "\" cannot be written in " + targetName;
        return false;
    }
    bytes->assign(out.data(), size_t(written));
    return true;
}

bool IcuRoute::Open(const qlcs_host::Plugin &plugin, const ResolvedName &source, const ResolvedName &target,
                    const std::string &sourceName, const std::string &targetName, const Options &options,
                    std::string *error)
{
    State &s = *state_;
    s.options = options;
    s.error = error;
    s.source.name = sourceName;
    s.target.name = targetName;
    bool readable = SideOf(source, &s.source);
    bool writable = SideOf(target, &s.target);
    // One side the plug-in converts itself: through UTF-8 on its own path.
    // (ISO-2022-JP as a source is read by a filter with state, which the
    // cuts at character boundaries cannot follow.)
    Options innerOptions;
    innerOptions.baseDir = options.baseDir;
    innerOptions.blockSize = 4096; // little UTF-8 waits inside it, so its faults are placed from what is kept
    if (!readable && writable && source.wrapper == Wrapper::None) {
        s.chain = State::Chain::FromPlugin;
        s.inner = std::make_unique<Converter>(plugin, sourceName.c_str(), "UTF-8", innerOptions);
        // After a fault the rest of a piece is converted again from there:
        // in small blocks, so that dense faults stay cheap.
        Options afterFault = innerOptions;
        afterFault.blockSize = 128;
        s.innerAfterFault = std::make_unique<Converter>(plugin, sourceName.c_str(), "UTF-8", afterFault);
        s.rule = std::make_unique<SplitRule>(*source.row, *FindCharSetName("utf8"));
        s.walk = std::make_unique<CharWalk>(*source.row);
        s.source.form = Form::Plain;
        s.source.converter = "UTF-8";
        s.pluginSource = source.row->layout;
        readable = true;
    } else if (readable && !writable && !options.transliterate) {
        s.chain = State::Chain::ToPlugin;
        innerOptions.policy = options.policy;
        innerOptions.replacement = options.replacement;
        s.inner = std::make_unique<Converter>(plugin, "UTF-8", targetName.c_str(), innerOptions);
        s.target.form = Form::Plain;
        s.target.converter = "UTF-8";
        s.pluginTargetPlain = target.wrapper == Wrapper::None && target.row->layout != Layout::Lmbcs;
        writable = true;
    }
    if (s.inner && !s.inner->ok()) {
        *error = s.inner->error();
        return false;
    }
    if (!readable || !writable) {
        const std::string &plugin = readable ? targetName : sourceName;
        *error = options.transliterate && source.wrapper != Wrapper::Icu && target.wrapper != Wrapper::Icu
                     ? "//TRANSLIT is not available for " + plugin + ", which the plug-in converts itself"
                     : sourceName + " to " + targetName + " does not convert in one step: the plug-in converts " +
                           plugin + " itself and the other through ICU; convert through UTF-8 (-t UTF-8, then -f UTF-8)";
        return false;
    }
    if (options.lineEnd != LineEnd::Keep) {
        *error = "line ends cannot be rewritten in " + targetName + " (converted through ICU)";
        return false;
    }
    return s.Open(error);
}

bool IcuRoute::State::Open(std::string *why)
{
    if (source.form == Form::Plain || source.form == Form::Utf8) {
        decoder.reset(OpenConverter(source.converter, why));
    } else if (!Guessed(source.form)) {
        decoder.reset(OpenConverter(OrderedConverter(source.form, BigEndianForm(source.form)), why));
    }
    encoder.reset(OpenConverter(WriterName(target), why));
    probe.reset(OpenConverter(WriterName(target), why));
    if ((!decoder && !Guessed(source.form)) || !encoder || !probe) {
        return false;
    }
    targetSwapsControls = SwapsControls(WriterName(target));
    sourceSwapsControls = (source.form == Form::Plain || source.form == Form::Utf8) && SwapsControls(source.converter);
    if (options.replacement.empty()) {
        replacement = target.unicode && chain != Chain::ToPlugin ? u"\uFFFD" : u"?";
    } else {
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        std::vector<UChar> units(options.replacement.size() + 1);
        u_strFromUTF8(units.data(), int32_t(units.size()), &length, options.replacement.data(),
                      int32_t(options.replacement.size()), &status);
        if (U_FAILURE(status)) {
            *why = "the replacement \"" + ShownName(options.replacement) + "\" is not UTF-8";
            return false;
        }
        replacement.assign(units.data(), size_t(length));
    }
    if (!Mappable(icu::UnicodeString(false, replacement.data(), int32_t(replacement.size())))) {
        *why = "the replacement \"" + ShownName(options.replacement.empty() ? "?" : options.replacement) +
               "\" cannot be written in " + target.name;
        return false;
    }
    lane = LaneKind::None;
    tables = nullptr;
    pairs = nullptr;
    jis = nullptr;
    iso = nullptr;
    shifts = nullptr;
    writeShifts = nullptr;
    if (chain == Chain::None && !options.transliterate) {
        if (source.form == Form::Plain && target.form == Form::Utf8) {
            tables = single_byte::For(source.converter.c_str(), sourceSwapsControls, false);
            pairs = tables != nullptr ? nullptr : double_byte::For(source.converter.c_str(), sourceSwapsControls, false);
            shifts = tables != nullptr || pairs != nullptr
                         ? nullptr
                         : stateful::For(source.converter.c_str(), sourceSwapsControls);
            lane = tables != nullptr || pairs != nullptr || shifts != nullptr ? LaneKind::Read : LaneKind::None;
        } else if (source.form == Form::Utf8 && target.form == Form::Plain) {
            tables = single_byte::For(target.converter.c_str(), targetSwapsControls, true);
            tables = tables != nullptr && tables->writes ? tables : nullptr;
            pairs = tables != nullptr ? nullptr : double_byte::For(target.converter.c_str(), targetSwapsControls, true);
            pairs = pairs != nullptr && pairs->writes ? pairs : nullptr;
            writeShifts = tables != nullptr || pairs != nullptr
                              ? nullptr
                              : stateful::WritingFor(target.converter.c_str(), targetSwapsControls);
            lane = tables != nullptr || pairs != nullptr || writeShifts != nullptr ? LaneKind::Write : LaneKind::None;
        }
        const bool reads = source.form == Form::Plain && target.form == Form::Utf8;
        if (lane == LaneKind::None && (reads || (source.form == Form::Utf8 && target.form == Form::Plain))) {
            jis = jisx0213::LoopTablesFor(reads ? source.converter.c_str() : target.converter.c_str());
            lane = jis == nullptr ? LaneKind::None : reads ? LaneKind::Read : LaneKind::Write;
        }
        if (lane == LaneKind::None && reads && decoder && (iso = decoder->reader()) != nullptr) {
            lane = LaneKind::Read;
        }
    }
    if (options.transliterate) {
        UErrorCode status = U_ZERO_ERROR;
        toLatin.reset(icu::Transliterator::createInstance("Any-Latin", UTRANS_FORWARD, status));
        toAscii.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status) || !toLatin || !toAscii) {
            *why = std::string("ICU's transliterators are not available: ") + u_errorName(status);
            return false;
        }
    }
    Restart(true);
    return true;
}

void IcuRoute::State::Restart(bool newOutput)
{
    if (Guessed(source.form)) {
        decoder.reset();
    } else if (decoder) {
        decoder->Reset();
    }
    encoder->Reset();
    if (shifts != nullptr) {
        machine = stateful::Initial(*shifts);
    }
    writer = stateful::Writer();
    icuHoldsState = false;
    decided = false;
    held.clear();
    heldAt = 0;
    taken = 0;
    recent.clear();
    recentAt = 0;
    queue.clear();
    queueAt = 0;
    line = 1;
    if (newOutput) {
        markWritten = false;
    }
    ended = stopped = hasFirst = innerFirstTaken = false;
    pending.clear();
    pendingAt = 0;
    placed.clear();
    utf8Fed = 0;
    stopStatus = Status::InputEmpty;
    fault = Fault();
    first = Fault();
    replaced = 0;
}

size_t IcuRoute::State::Drain(uint8_t *out, size_t room)
{
    const size_t count = std::min(room, queue.size() - queueAt);
    if (count != 0) {
        memcpy(out, queue.data() + queueAt, count);
        queueAt += count;
    }
    if (queueAt == queue.size()) {
        queue.clear();
        queueAt = 0;
    }
    return count;
}

void IcuRoute::State::Fail(const std::string &what, UErrorCode status)
{
    *error = what + " (" + source.name + " to " + target.name + "): " + u_errorName(status);
    Stop(Status::Failed);
}

// Whether the start of the input says how to read it; `skip` is the mark's length.
bool IcuRoute::State::Decide(bool final, size_t *skip)
{
    *skip = 0;
    const auto startsWith = [&](const char *mark, size_t length) {
        return held.size() >= length && memcmp(held.data(), mark, length) == 0;
    };
    const auto couldStart = [&](const char *mark, size_t length) {
        // Nothing held yet could start any mark (and memcmp takes no null pointer).
        return held.size() < length && (held.empty() || memcmp(held.data(), mark, held.size()) == 0);
    };
    const Form form = source.form;
    if (form == Form::Plain) {
        return true;
    }
    const size_t unit = Wide(form) ? 4 : 2;
    const char *const be = Wide(form) ? "\0\0\xFE\xFF" : "\xFE\xFF";
    const char *const le = Wide(form) ? "\xFF\xFE\0\0" : "\xFF\xFE";
    if (form == Form::Utf8) {
        if (couldStart("\xEF\xBB\xBF", 3) && !final) {
            return false;
        }
        *skip = startsWith("\xEF\xBB\xBF", 3) ? 3 : 0;
        return true;
    }
    if (!Guessed(form)) {
        const char *const own = BigEndianForm(form) ? be : le;
        if (couldStart(own, unit) && !final) {
            return false;
        }
        *skip = startsWith(own, unit) ? unit : 0;
        return true;
    }
    // The mark decides; without one, the order in which ASCII's NUL bytes
    // stand in the first bytes (never fewer than kWindow unless the input
    // is shorter, so that where the pieces end does not change it), else
    // big-endian.
    constexpr size_t kWindow = 256;
    if (held.size() < unit && !final) {
        return false;
    }
    bool bigEndian = true;
    if (startsWith(be, unit) || startsWith(le, unit)) {
        bigEndian = startsWith(be, unit);
        *skip = unit;
    } else {
        if (held.size() < kWindow && !final) {
            return false;
        }
        const size_t window = std::min(held.size(), kWindow);
        size_t high = 0, low = 0; // NUL bytes where a big-endian, a little-endian unit has its high byte
        for (size_t i = 0; i < window; ++i) {
            high += held[i] == 0 && i % unit == 0;
            low += held[i] == 0 && i % unit == unit - 1;
        }
        bigEndian = low <= high;
    }
    decoder.reset(OpenConverter(OrderedConverter(form, bigEndian), error));
    if (!decoder) {
        Stop(Status::Failed);
        return false;
    }
    return true;
}

bool IcuRoute::State::Chunk(const uint8_t *data, size_t n, bool final)
{
    // What a fault's bytes may need: this chunk and a little before it
    // (bytes an ICU converter held from the last chunk).
    constexpr size_t kKept = 64;
    if (recent.size() > kKept) {
        recentAt += recent.size() - kKept;
        recent.erase(recent.begin(), recent.end() - long(kKept));
    }
    recentHasChunk = lane == LaneKind::None || !decided;
    if (recentHasChunk) {
        recent.insert(recent.end(), data, data + n);
    } else {
        chunkData = data;
        chunkSize = n;
    }
    const uint64_t at = taken;
    taken += n;
    if (!markWritten) {
        markWritten = true;
        const bool marked = target.form == Form::Utf16Mark || target.form == Form::Utf32Mark;
        if (marked || (options.writeByteOrderMark && target.unicode && target.converter != "UTF-7")) {
            if (!EncodeText(u"\uFEFF")) {
                return false;
            }
        }
    }
    if (chain == Chain::FromPlugin) {
        return FromPluginChunk(data, n, final);
    }
    if (decided) {
        return Read(data, n, at, final);
    }
    if (held.empty()) {
        heldAt = at;
    }
    held.insert(held.end(), data, data + n);
    size_t skip = 0;
    if (!Decide(final, &skip)) {
        return !stopped;
    }
    decided = true;
    std::vector<uint8_t> start;
    start.swap(held);
    return Read(start.data() + skip, start.size() - skip, heldAt + skip, final);
}

bool IcuRoute::State::Read(const uint8_t *data, size_t n, uint64_t at, bool final)
{
    return lane == LaneKind::None ? Decode(data, n, at, final) : Lane(data, n, at, final);
}

// Queued output goes into the caller's room once it fits there whole.
void IcuRoute::State::Settle()
{
    const size_t waiting = queue.size() - queueAt;
    if (waiting != 0 && direct != nullptr && directRoom - directUsed >= waiting) {
        memcpy(direct + directUsed, queue.data() + queueAt, waiting);
        directUsed += waiting;
        queue.clear();
        queueAt = 0;
    }
}

// Room for up to `most` bytes of output, after all that is written: the
// caller's when nothing waits in the queue and it is large enough, else
// the queue's end.
uint8_t *IcuRoute::State::Room(size_t most, bool *inQueue)
{
    Settle();
    if (queue.size() == queueAt && direct != nullptr && directRoom - directUsed >= most) {
        *inQueue = false;
        return direct + directUsed;
    }
    *inQueue = true;
    const size_t old = queue.size();
    queue.resize(old + most);
    return queue.data() + old;
}

void IcuRoute::State::Commit(size_t most, size_t written, bool inQueue)
{
    if (inQueue) {
        queue.resize(queue.size() - most + written);
    } else {
        directUsed += written;
    }
}

bool IcuRoute::State::Pending() const
{
    UErrorCode status = U_ZERO_ERROR;
    // A writing lane's encoder may hold a code point waiting for the next
    // (the first of a cell of two code points).
    return decoder->ToUCountPending(&status) > 0 || (lane == LaneKind::Write && encoder->FromUCountPending(&status) > 0);
}

// ICU converts data[0, n), which is in the chunk: the chunk is then kept in
// `recent`, for the bytes of what does not convert.
bool IcuRoute::State::Slow(const uint8_t *data, size_t n, uint64_t at, bool final)
{
    if (!recentHasChunk) {
        recent.insert(recent.end(), chunkData, chunkData + chunkSize);
        recentHasChunk = true;
    }
    return Decode(data, n, at, final);
}

bool IcuRoute::State::Lane(const uint8_t *data, size_t n, uint64_t at, bool final)
{
    if (shifts != nullptr) {
        return ShiftedLane(data, n, at, final);
    }
    if (writeShifts != nullptr) {
        return ShiftedWriteLane(data, n, at, final);
    }
    size_t i = 0;
    // ICU finishes the character it holds from the last chunk (or from a
    // window that ended inside one), byte by byte.
    const auto finishHeld = [&] {
        while (i < n && Pending()) {
            if (!Slow(data + i, 1, at + i, final && i + 1 == n)) {
                return false;
            }
            ++i;
        }
        return true;
    };
    if (!finishHeld()) {
        return false;
    }
    if (i == n && final && Pending() && !Slow(data + i, 0, at + i, true)) {
        return false;
    }
    const bool reading = lane == LaneKind::Read;
    while (i < n) {
        const size_t most = (n - i) * 3 + 1;
        bool inQueue = false;
        uint8_t *room = Room(most, &inQueue);
        const single_byte::Run run =
            iso != nullptr ? iso->ReadRun(data + i, n - i, room) :
            jis != nullptr ? (reading ? jisx0213::Read(*jis, data + i, n - i, room) : jisx0213::Write(*jis, data + i, n - i, room)) :
            reading ? (tables != nullptr ? single_byte::Read(*tables, data + i, n - i, room)
                                         : double_byte::Read(*pairs, data + i, n - i, room))
                    : (tables != nullptr ? single_byte::Write(*tables, data + i, n - i, room)
                                         : double_byte::Write(*pairs, data + i, n - i, room));
        Commit(most, run.written, inQueue);
        line += run.lines;
        i += run.taken;
        if (i < n) {
            // ICU takes it from here: bytes without a character, a
            // character the set lacks or beyond the BMP, UTF-8 not well
            // formed, or a character cut off at the chunk's end.
            const size_t window = std::min<size_t>(reading ? 1 : 4, n - i);
            if (!Slow(data + i, window, at + i, final && i + window == n)) {
                return false;
            }
            i += window;
            if (!finishHeld()) {
                return false;
            }
        }
    }
    return LaneEnd(data, n, at, final);
}

// ICU's converter is put in the machine's state before it reads a byte.
bool IcuRoute::State::HandToIcu()
{
    if (icuHoldsState) {
        return true;
    }
    const std::string prefix = stateful::Prefix(*shifts, machine);
    ucnv_resetToUnicode(decoder->icu());
    std::vector<UChar> units(prefix.size() + 8);
    const char *source = prefix.data();
    UChar *target = units.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(decoder->icu(), &target, units.data() + units.size(), &source, prefix.data() + prefix.size(),
                   nullptr, false, &status);
    if (U_FAILURE(status) || Pending()) { // (what the prefix reads as is dropped)
        Fail("ICU could not take the reading's state", U_FAILURE(status) ? status : U_INTERNAL_PROGRAM_ERROR);
        return false;
    }
    icuHoldsState = true;
    return true;
}

// A set with shifts: the machine reads what it knows, ICU's converter the
// rest, each from the state the other left. While ICU's state cannot be
// told, ICU reads on, a byte at a time.
bool IcuRoute::State::ShiftedLane(const uint8_t *data, size_t n, uint64_t at, bool final)
{
    size_t i = 0;
    // ICU reads a few bytes, and on while an escape may be open among the
    // last it read (ICU reads an escape cut between two calls otherwise
    // than whole), so that it meets each escape as when it reads the chunk.
    const uint8_t starts = stateful::EscapeByte(*shifts);
    const auto icuReads = [&] {
        constexpr size_t kFew = 16, kLongestEscape = 8;
        size_t end = std::min(n, i + kFew);
        size_t lastEscape = n;
        for (size_t k = i; k < end; ++k) {
            lastEscape = data[k] == starts ? k : lastEscape;
        }
        while (end < n && lastEscape != n && end - lastEscape < kLongestEscape) {
            lastEscape = data[end] == starts ? end : lastEscape;
            ++end;
        }
        const size_t count = end - i;
        if (!HandToIcu() || !Slow(data + i, count, at + i, final && i + count == n)) {
            return false;
        }
        i += count;
        return true;
    };
    while (i < n) {
        if (icuHoldsState) {
            if (Pending() || !stateful::StateOf(*shifts, decoder->icu(), &machine)) {
                if (!icuReads()) {
                    return false;
                }
                continue;
            }
            icuHoldsState = false;
        }
        const size_t most = (n - i) * 3 + 1;
        bool inQueue = false;
        uint8_t *room = Room(most, &inQueue);
        const single_byte::Run run = stateful::Read(*shifts, &machine, data + i, n - i, room);
        Commit(most, run.written, inQueue);
        line += run.lines;
        i += run.taken;
        if (i < n && !icuReads()) {
            return false;
        }
    }
    // ICU's converter ends the input where it read the last bytes (HZ's
    // holds a byte that it does not count as pending).
    if (final && icuHoldsState && !ended && !Slow(data + n, 0, at + n, true)) {
        return false;
    }
    return LaneEnd(data, n, at, final);
}

// ICU's writer is put in the machine's state before it writes a character
// (the bytes that took it there dropped).
bool IcuRoute::State::HandToIcuWriter()
{
    if (icuHoldsState) {
        return true;
    }
    const std::u16string prefix = stateful::WriterPrefix(*writeShifts, writer);
    ucnv_resetFromUnicode(encoder->icu());
    if (prefix.empty()) {
        // (a reset ISO-2022-KR writer holds its header for its first write)
        icuHoldsState = true;
        return true;
    }
    scratch.resize(prefix.size() * 8 + 16);
    const UChar *source = reinterpret_cast<const UChar *>(prefix.data());
    char *target = scratch.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(encoder->icu(), &target, scratch.data() + scratch.size(), &source, source + prefix.size(), nullptr,
                     false, &status);
    if (U_FAILURE(status)) {
        Fail("ICU could not take the writing's state", status);
        return false;
    }
    icuHoldsState = true;
    return true;
}

// A set with shifts written from UTF-8: the machine writes what it knows,
// ICU's converter the rest, each from the state the other left; at the
// end ICU's converter, given the state, closes the output as it does.
bool IcuRoute::State::ShiftedWriteLane(const uint8_t *data, size_t n, uint64_t at, bool final)
{
    size_t i = 0;
    const auto icuWrites = [&] {
        const size_t count = std::min<size_t>(4, n - i);
        if (!HandToIcuWriter() || !Slow(data + i, count, at + i, final && i + count == n)) {
            return false;
        }
        i += count;
        return true;
    };
    while (i < n) {
        if (icuHoldsState) {
            if (Pending() || !stateful::WriterStateOf(*writeShifts, encoder->icu(), &writer)) {
                if (!icuWrites()) {
                    return false;
                }
                continue;
            }
            icuHoldsState = false;
        }
        const size_t most = (n - i) * 3 + 16;
        bool inQueue = false;
        uint8_t *room = Room(most, &inQueue);
        const single_byte::Run run = stateful::Write(*writeShifts, &writer, data + i, n - i, room);
        Commit(most, run.written, inQueue);
        line += run.lines;
        i += run.taken;
        if (i < n && !icuWrites()) {
            return false;
        }
    }
    if (final && icuHoldsState && Pending() && !Slow(data + n, 0, at + n, true)) {
        return false;
    }
    if (final && !ended && !HandToIcuWriter()) {
        return false;
    }
    return LaneEnd(data, n, at, final);
}

// A lane's chunk done: the last bytes kept for a fault that starts in it,
// and the output ended after the last.
bool IcuRoute::State::LaneEnd(const uint8_t *data, size_t n, uint64_t at, bool final)
{
    constexpr size_t kKept = 64;
    if (!recentHasChunk) {
        if (n >= kKept) {
            recent.assign(data + n - kKept, data + n);
            recentAt = at + n - kKept;
        } else {
            recent.insert(recent.end(), data, data + n);
        }
        recentHasChunk = true;
    }
    if (final && !ended) {
        ended = true;
        return Flush();
    }
    return true;
}

// Whether the decoder holds a byte it does not count as pending: a copy of
// it is given a "~", which a reader holding nothing keeps as the start of
// an escape, and which ends a held escape or pair (as a character or a
// fault).
bool IcuRoute::State::DecoderHoldsAByte() const
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *copy = ucnv_clone(decoder->icu(), &status);
    if (U_FAILURE(status) || copy == nullptr) {
        return false;
    }
    ucnv_setToUCallBack(copy, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    UChar units[4];
    UChar *written = units;
    const char tilde = '~';
    const char *source = &tilde;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(copy, &written, units + 4, &source, &tilde + 1, nullptr, false, &status);
    ucnv_close(copy);
    return U_FAILURE(status) || written != units;
}

bool IcuRoute::State::Decode(const uint8_t *data, size_t n, uint64_t at, bool final)
{
    pivot.clear();
    offsets.clear();
    faults.clear();
    const char *cursor = reinterpret_cast<const char *>(data);
    const char *const end = cursor + n;
    const bool strict = options.policy == Policy::Strict;
    // ICU's HZ reader keeps a lead byte, or a "~", without counting it as
    // pending, and drops it when the input ends: the end is told to it only
    // after the route has asked whether it holds one.
    const bool heldUncounted = source.converter == "HZ";
    const bool flush = final && !heldUncounted;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        const uint64_t callAt = at + uint64_t(cursor - reinterpret_cast<const char *>(data));
        const int32_t pending = decoder->ToUCountPending(&status);
        const size_t room = size_t(end - cursor) * 2 + 64;
        const size_t base = pivot.size();
        pivot.resize(base + room);
        callOffsets.resize(room);
        UChar *written = pivot.data() + base;
        status = U_ZERO_ERROR;
        decoder->ToUnicode(&written, pivot.data() + pivot.size(), &cursor, end, callOffsets.data(), flush,
                           &status);
        const size_t produced = size_t(written - (pivot.data() + base));
        pivot.resize(base + produced);
        // A character finished from bytes held before the call starts
        // there: ICU gives its units the offset -1, but its UTF-8 reader
        // the offset 0 of this call (it gives a character out only once
        // the held bytes are settled, so that character comes first).
        size_t held = 0;
        if (pending > 0 && source.converter == "UTF-8" && produced != 0) {
            held = produced > 1 && U16_IS_LEAD(pivot[base]) ? 2 : 1;
        }
        for (size_t k = 0; k < produced; ++k) {
            const int32_t offset = k < held ? -1 : callOffsets[k];
            offsets.push_back(offset >= 0 ? callAt + uint64_t(offset) : callAt - uint64_t(std::max(pending, 0)));
        }
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        const bool escape = status == U_ILLEGAL_ESCAPE_SEQUENCE || status == U_UNSUPPORTED_ESCAPE_SEQUENCE;
        if (status == U_ILLEGAL_CHAR_FOUND || status == U_INVALID_CHAR_FOUND || status == U_TRUNCATED_CHAR_FOUND ||
            escape) {
            char bad[32];
            int8_t length = sizeof bad;
            UErrorCode ignored = U_ZERO_ERROR;
            decoder->GetInvalidChars(bad, &length, &ignored);
            const uint64_t after = at + uint64_t(cursor - reinterpret_cast<const char *>(data));
            DecodeFault found;
            found.at = pivot.size();
            found.kind = status == U_ILLEGAL_CHAR_FOUND || escape ? FaultKind::Malformed
                         : status == U_INVALID_CHAR_FOUND ? FaultKind::Undefined
                                                          : FaultKind::CutOff;
            found.offset = after - std::min<uint64_t>(after, uint64_t(length));
            found.bytes.assign(bad, size_t(length));
            faults.push_back(found);
            if (strict || cursor == end) {
                break;
            }
            continue;
        }
        if (U_FAILURE(status)) {
            Fail("ICU could not read the input", status);
            return false;
        }
        break;
    }
    if (n > 0) {
        lastByte = data[n - 1];
    }
    if (final && heldUncounted && cursor == end) {
        if (DecoderHoldsAByte()) {
            // The byte held is the input's last: a pair or an escape cut off.
            DecodeFault found;
            found.at = pivot.size();
            found.kind = FaultKind::CutOff;
            found.offset = at + n - 1;
            found.bytes.assign(1, char(lastByte));
            faults.push_back(found);
        }
        UChar none[1];
        UChar *noneAt = none;
        const char *nothing = end;
        UErrorCode ignored = U_ZERO_ERROR;
        decoder->ToUnicode(&noneAt, none, &nothing, end, nullptr, true, &ignored);
    }
    UErrorCode status = U_ZERO_ERROR;
    const int32_t pending = final ? 0 : decoder->ToUCountPending(&status);
    pivotEnd = at + uint64_t(cursor - reinterpret_cast<const char *>(data)) - uint64_t(std::max(pending, 0));
    if (sourceSwapsControls) {
        std::transform(pivot.begin(), pivot.end(), pivot.begin(), ReadControl);
    }
    if (source.form == Form::Ucs2) {
        // UCS-2 has no surrogates: each unit of one is malformed.
        std::vector<UChar> kept;
        std::vector<uint64_t> keptOffsets;
        std::vector<DecodeFault> all;
        size_t next = 0;
        for (size_t k = 0; k < pivot.size(); ++k) {
            while (next < faults.size() && faults[next].at <= k) {
                faults[next].at = kept.size();
                all.push_back(faults[next++]);
            }
            if (U16_IS_SURROGATE(pivot[k])) {
                all.push_back({kept.size(), FaultKind::Malformed, offsets[k], Bytes(offsets[k], offsets[k] + 2), std::string()});
                if (strict) {
                    break;
                }
                continue;
            }
            kept.push_back(pivot[k]);
            keptOffsets.push_back(offsets[k]);
        }
        for (; next < faults.size(); ++next) {
            faults[next].at = std::min(faults[next].at, kept.size());
            all.push_back(faults[next]);
        }
        pivot.swap(kept);
        offsets.swap(keptOffsets);
        faults.swap(all);
    }
    return Write(final);
}

bool IcuRoute::State::Write(bool final)
{
    if (chain == Chain::ToPlugin) {
        return WriteToPlugin(final);
    }
    size_t from = 0;
    for (const DecodeFault &found : faults) {
        if (!EncodeRange(from, found.at)) {
            return false;
        }
        from = found.at;
        Fault located;
        located.kind = found.kind;
        located.offset = found.offset;
        located.line = line;
        located.bytes = found.bytes;
        const auto *bytes = reinterpret_cast<const uint8_t *>(found.bytes.data());
        const bool one = found.bytes.size() == 1;
        const std::string shown = (one ? "byte " : "bytes ") + HexBytes(bytes, found.bytes.size());
        const std::string are = one ? " is" : " are";
        switch (found.what.empty() ? found.kind : FaultKind::Unmappable) {
        case FaultKind::Unmappable: located.message = found.what; break;
        case FaultKind::Malformed: located.message = shown + are + " not valid " + source.name; break;
        case FaultKind::Undefined: located.message = shown + are + " not a character of " + source.name; break;
        default: located.message = shown + are + " a character cut off at the end of the input"; break;
        }
        located.message = Where(located.line, located.offset) + ": " + located.message;
        if (!Faulted(located)) {
            return false;
        }
        if (options.policy == Policy::Replace && !EncodeText(replacement)) {
            return false;
        }
    }
    if (!EncodeRange(from, pivot.size())) {
        return false;
    }
    if (final) {
        ended = true;
        return Flush();
    }
    return true;
}

// A fault met: with Strict the conversion stops there (the output closed
// as at the end, so that a stateful target ends in its initial state);
// else it is counted, and the first kept.
bool IcuRoute::State::Faulted(const Fault &found)
{
    if (options.policy == Policy::Strict) {
        Flush();
        fault = found;
        Stop(Status::Fault);
        return false;
    }
    ++replaced;
    if (!hasFirst) {
        hasFirst = true;
        first = found;
    }
    return true;
}

void IcuRoute::State::Lines(size_t from, size_t to)
{
    line += uint64_t(std::count(pivot.begin() + long(from), pivot.begin() + long(to), UChar(0x0A)));
}

std::string IcuRoute::State::Bytes(uint64_t from, uint64_t to) const
{
    constexpr uint64_t kMost = 16;
    from = std::max(from, recentAt);
    to = std::min({to, recentAt + recent.size(), from + kMost});
    if (to <= from) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char *>(recent.data() + (from - recentAt)), size_t(to - from));
}

// Encodes text[0, n) into the queue; false when a character cannot be
// written (`stoppedAt` and `badLength` then say which) or on a failure.
bool IcuRoute::State::Encode(const UChar *text, size_t n, size_t *stoppedAt, size_t *badLength)
{
    if (!targetSwapsControls) {
        return EncodeUnits(text, n, stoppedAt, badLength);
    }
    // The controls swapped for ICU a slice at a time, so that text with
    // many faults (each a new call from there) is not copied whole each time.
    constexpr size_t kSlice = 512;
    for (size_t done = 0; done < n;) {
        size_t slice = std::min(kSlice, n - done);
        if (done + slice < n && slice > 1 && U16_IS_LEAD(text[done + slice - 1])) {
            --slice; // a surrogate pair stays in one slice
        }
        unswapped.assign(text + done, text + done + slice);
        std::transform(unswapped.begin(), unswapped.end(), unswapped.begin(), WrittenControl);
        size_t at = 0;
        if (!EncodeUnits(unswapped.data(), slice, &at, badLength)) {
            *stoppedAt = done + at;
            return false;
        }
        done += slice;
    }
    *badLength = 0;
    *stoppedAt = n;
    return true;
}

bool IcuRoute::State::EncodeUnits(const UChar *text, size_t n, size_t *stoppedAt, size_t *badLength)
{
    *badLength = 0;
    const UChar *source = text;
    const UChar *const end = text + n;
    const size_t most = size_t(encoder->GetMaxCharSize());
    for (;;) {
        // Straight into the caller's room where it is free.
        const size_t bytes = size_t(end - source) * most + 64;
        bool inQueue = false;
        char *const room = reinterpret_cast<char *>(Room(bytes, &inQueue));
        char *written = room;
        UErrorCode status = U_ZERO_ERROR;
        encoder->FromUnicode(&written, room + bytes, &source, end, nullptr, false, &status);
        Commit(bytes, size_t(written - room), inQueue);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        if (status == U_INVALID_CHAR_FOUND || status == U_ILLEGAL_CHAR_FOUND) {
            UChar bad[8];
            int8_t length = 8;
            UErrorCode ignored = U_ZERO_ERROR;
            encoder->GetInvalidUChars(bad, &length, &ignored);
            *badLength = size_t(std::max<int8_t>(length, 1));
            *stoppedAt = size_t(source - text) - std::min(size_t(source - text), *badLength);
            return false;
        }
        if (U_FAILURE(status)) {
            Fail("ICU could not write the output", status);
            return false;
        }
        *stoppedAt = n;
        return true;
    }
}

bool IcuRoute::State::EncodeText(const std::u16string &text)
{
    size_t at = 0, length = 0;
    if (!Encode(reinterpret_cast<const UChar *>(text.data()), text.size(), &at, &length)) {
        if (!stopped) {
            Fail("ICU could not write a replacement", U_INVALID_CHAR_FOUND);
        }
        return false;
    }
    return true;
}

bool IcuRoute::State::Flush()
{
    const UChar *source = nullptr;
    for (;;) {
        scratch.resize(64);
        char *written = scratch.data();
        UErrorCode status = U_ZERO_ERROR;
        encoder->FromUnicode(&written, scratch.data() + scratch.size(), &source, source, nullptr, true,
                         &status);
        queue.insert(queue.end(), scratch.data(), written);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            continue;
        }
        if (U_FAILURE(status)) {
            Fail("ICU could not end the output", status);
            return false;
        }
        return true;
    }
}

bool IcuRoute::State::EncodeRange(size_t from, size_t to)
{
    const bool bmpOnly = target.form == Form::Ucs2;
    size_t at = from;
    while (at < to) {
        size_t limit = to;
        if (bmpOnly) {
            for (size_t k = at; k < to; ++k) {
                if (U16_IS_SURROGATE(pivot[k])) {
                    limit = k;
                    break;
                }
            }
        }
        if (at < limit) {
            size_t stoppedAt = 0, length = 0;
            if (!Encode(pivot.data() + at, limit - at, &stoppedAt, &length)) {
                if (stopped) {
                    return false;
                }
                Lines(at, at + stoppedAt);
                const size_t bad = at + stoppedAt;
                if (!Unmappable(bad, std::min(length, to - bad))) {
                    return false;
                }
                at = bad + std::min(length, to - bad);
                continue;
            }
            Lines(at, limit);
            at = limit;
        }
        if (at < to) { // a code point beyond the BMP, or a lone surrogate
            const size_t length = at + 1 < to && U16_IS_LEAD(pivot[at]) && U16_IS_TRAIL(pivot[at + 1]) ? 2 : 1;
            if (!Unmappable(at, length)) {
                return false;
            }
            at += length;
        }
    }
    return true;
}

bool IcuRoute::State::Mappable(const icu::UnicodeString &text)
{
    if (target.form == Form::Ucs2) {
        for (int32_t i = 0; i < text.length(); ++i) {
            if (U16_IS_SURROGATE(text[i])) {
                return false;
            }
        }
    }
    std::vector<char> out(size_t(text.length()) * size_t(probe->GetMaxCharSize()) + 64);
    UErrorCode status = U_ZERO_ERROR;
    probe->Reset();
    probe->FromUChars(out.data(), int32_t(out.size()), text.getBuffer(), text.length(), &status);
    return U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING;
}

// The nearest the target holds, through ICU's transliterators: to Latin
// first (which keeps the accents a Latin target has), then to ASCII; a
// currency sign as its ISO code. The text around the character is given
// as context, which some of ICU's rules read.
bool IcuRoute::State::Transliterate(size_t at, size_t length)
{
    constexpr size_t kContext = 8;
    const size_t start = at > kContext ? at - kContext : 0;
    const size_t stop = std::min(pivot.size(), at + length + kContext);
    for (const icu::Transliterator *transliterator : {toLatin.get(), toAscii.get()}) {
        icu::UnicodeString text(pivot.data() + start, int32_t(stop - start));
        UTransPosition position;
        position.contextStart = 0;
        position.contextLimit = int32_t(stop - start);
        position.start = int32_t(at - start);
        position.limit = int32_t(at + length - start);
        UErrorCode status = U_ZERO_ERROR;
        transliterator->transliterate(text, position, status);
        transliterator->finishTransliteration(text, position);
        if (U_FAILURE(status)) {
            continue;
        }
        const icu::UnicodeString result = text.tempSubStringBetween(int32_t(at - start), position.limit);
        if (result.isEmpty() || result == icu::UnicodeString(false, pivot.data() + at, int32_t(length)) ||
            !Mappable(result)) {
            continue;
        }
        return EncodeText(std::u16string(reinterpret_cast<const char16_t *>(result.getBuffer()), size_t(result.length())));
    }
    const UChar32 codePoint = CodePointAt(pivot, at);
    const auto code = CurrencyCodes().find(codePoint);
    if (code != CurrencyCodes().end()) {
        const std::u16string text(code->second.begin(), code->second.end());
        if (Mappable(icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.data()), int32_t(text.size())))) {
            return EncodeText(text);
        }
    }
    return false;
}

bool IcuRoute::State::Unmappable(size_t at, size_t length)
{
    if (options.transliterate && Transliterate(at, length)) {
        return true;
    }
    if (stopped) {
        return false;
    }
    const UChar32 codePoint = CodePointAt(pivot, at);
    const uint64_t offset = offsets[at];
    uint64_t end = pivotEnd;
    for (size_t k = at + length; k < offsets.size(); ++k) {
        if (offsets[k] != offset) {
            end = offsets[k];
            break;
        }
    }
    // The character ends where bytes that do not convert begin.
    const auto next = std::upper_bound(faults.begin(), faults.end(), at,
                                       [](size_t position, const DecodeFault &f) { return position < f.at; });
    if (next != faults.end() && next->offset > offset) {
        end = std::min(end, next->offset);
    }
    Fault located;
    located.kind = FaultKind::Unmappable;
    located.offset = offset;
    located.line = line;
    located.bytes = Bytes(offset, end);
    located.hasCodePoint = true;
    located.codePoint = uint32_t(codePoint);
    const auto *bytes = reinterpret_cast<const uint8_t *>(located.bytes.data());
    std::string shown = CodePointText(located.codePoint);
    if (!located.bytes.empty()) {
        shown += std::string(located.bytes.size() == 1 ? " (byte " : " (bytes ") + HexBytes(bytes, located.bytes.size()) + ")";
    }
    located.message = Where(line, offset) + ": " + shown + " cannot be represented in " + target.name;
    if (!Faulted(located)) {
        return false;
    }
    return options.policy != Policy::Replace || EncodeText(replacement);
}

// From a set the plug-in converts itself: the held input cut at its last
// character boundary, and that piece converted whole.
bool IcuRoute::State::FromPluginChunk(const uint8_t *data, size_t n, bool final)
{
    if (pending.empty()) {
        pendingAt = taken - n;
    }
    pending.insert(pending.end(), data, data + n);
    size_t cut = final ? pending.size() : rule->Find(pending.data(), pending.size());
    // Bytes that never give a cut (malformed input) are not held without
    // end: past a megabyte they are converted as they are, up to their
    // last character, and any fault in them found there.
    constexpr size_t kLongestHeld = 1 << 20;
    if (cut == 0 && pending.size() >= kLongestHeld) {
        cut = walk->LastBoundary(pending.data(), pending.size());
        cut = cut != 0 ? cut : pending.size();
    }
    if (cut == 0 && !final) {
        return true;
    }
    std::vector<uint8_t> piece(pending.begin(), pending.begin() + long(cut));
    pending.erase(pending.begin(), pending.begin() + long(cut));
    const uint64_t at = pendingAt;
    pendingAt += cut;
    return FromPluginPiece(piece.data(), piece.size(), at, final && pending.empty());
}

bool IcuRoute::State::FromPluginPiece(const uint8_t *data, size_t n, uint64_t at, bool final)
{
    pivot.clear();
    offsets.clear();
    faults.clear();
    recent.assign(data, data + n); // the bytes of any fault are in the piece
    recentAt = at;
    pivotEnd = at + n;
    size_t position = 0;
    while (position < n) {
        // The rest of the piece, fed where it lies (a copy of it for each
        // fault would make many faults cost the square of the piece).
        Converter &converter = position == 0 ? *inner : *innerAfterFault;
        converter.Reset();
        std::string text;
        bool whole = true;
        for (size_t fed = 0;;) {
            innerOut.resize(64 * 1024);
            const Result result =
                converter.Feed(data + position + fed, n - position - fed, innerOut.data(), innerOut.size(), true);
            fed += result.consumed;
            text.append(reinterpret_cast<const char *>(innerOut.data()), result.written);
            if (result.status == Status::InputEmpty) {
                break;
            }
            if (result.status != Status::OutputFull) {
                whole = false;
                break;
            }
        }
        const Fault *found = converter.fault();
        if (!whole && found == nullptr) {
            *error = converter.error();
            Stop(Status::Failed);
            return false;
        }
        const size_t good = whole ? n - position : size_t(std::min<uint64_t>(found->offset, n - position));
        // Each source character gave one code point: place each there.
        std::vector<uint64_t> starts;
        for (size_t i = 0; i < good;) {
            starts.push_back(at + position + i);
            i += std::max<size_t>(walk->Step(data + position + i, good - i).length, 1);
        }
        std::vector<UChar> units(text.size() + 1);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(units.data(), int32_t(units.size()), &length, text.data(), int32_t(text.size()), &status);
        if (U_FAILURE(status)) {
            Fail("the plug-in's UTF-8 could not be read", status);
            return false;
        }
        size_t character = 0;
        size_t codePoints = 0;
        for (int32_t k = 0; k < length; ++k) {
            codePoints += !U16_IS_TRAIL(units[size_t(k)]);
        }
        for (int32_t k = 0; k < length; ++k) {
            const UChar unit = units[size_t(k)];
            if (k > 0 && !U16_IS_TRAIL(unit)) {
                ++character;
            }
            const bool matched = codePoints == starts.size();
            pivot.push_back(unit);
            offsets.push_back(matched ? starts[character] : at + position);
        }
        if (whole) {
            break;
        }
        DecodeFault fault;
        fault.at = pivot.size();
        fault.kind = found->kind;
        fault.offset = at + position + found->offset;
        fault.bytes = found->bytes;
        // The plug-in's path said what it is, after the place.
        const size_t colon = found->message.find(": ");
        fault.what = colon == std::string::npos ? found->message : found->message.substr(colon + 2);
        faults.push_back(fault);
        if (options.policy == Policy::Strict) {
            break;
        }
        position += good + std::max<size_t>(found->bytes.size(), 1);
    }
    return Write(final);
}

// The place in the input of a fault that the plug-in's path met in the
// UTF-8 it was given.
bool IcuRoute::State::Place(const Fault &found, Fault *located) const
{
    const auto entry = std::lower_bound(placed.begin(), placed.end(), found.offset,
                                        [](const Placed &p, uint64_t utf8Offset) { return p.utf8 < utf8Offset; });
    if (entry == placed.end() || entry->utf8 != found.offset) {
        return false;
    }
    *located = found;
    located->offset = entry->offset;
    located->bytes = entry->bytes;
    const auto *bytes = reinterpret_cast<const uint8_t *>(entry->bytes.data());
    std::string shown = found.hasCodePoint ? CodePointText(found.codePoint) : std::string("a character");
    if (!entry->bytes.empty()) {
        shown += std::string(entry->bytes.size() == 1 ? " (byte " : " (bytes ") + HexBytes(bytes, entry->bytes.size()) + ")";
    }
    located->message = Where(found.line, entry->offset) + ": " + shown + " cannot be represented in " + target.name;
    return true;
}

void IcuRoute::State::TakeInnerFirst()
{
    const Fault *innerFirst = inner->firstReplaced();
    if (innerFirstTaken || innerFirst == nullptr) {
        return;
    }
    innerFirstTaken = true;
    Fault located;
    if (Place(*innerFirst, &located) && (!hasFirst || located.offset < first.offset)) {
        hasFirst = true;
        first = located;
    }
}

// UTF-8 into the plug-in's path; its output into the queue. False when it
// stopped: on a fault (placed in the input) or a failure.
bool IcuRoute::State::FeedInner(const std::string &text, bool final)
{
    innerOut.resize(64 * 1024);
    size_t at = 0;
    for (;;) {
        const Result result = inner->Feed(text.data() + at, text.size() - at, innerOut.data(), innerOut.size(), final);
        at += result.consumed;
        queue.insert(queue.end(), innerOut.begin(), innerOut.begin() + long(result.written));
        if (result.status == Status::OutputFull) {
            continue;
        }
        TakeInnerFirst();
        if (result.status == Status::InputEmpty) {
            return true;
        }
        if (result.status == Status::Fault) {
            if (!Place(*inner->fault(), &fault)) {
                fault = *inner->fault();
            }
            Stop(Status::Fault);
            return false;
        }
        *error = inner->error();
        Stop(Status::Failed);
        return false;
    }
}

bool IcuRoute::State::WriteToPlugin(bool final)
{
    // What the plug-in's path may still hold is far less than this; older
    // places are let go.
    constexpr uint64_t kKeptUtf8 = 1 << 20;
    size_t from = 0;
    size_t nextFault = 0;
    const std::string shownReplacement = options.replacement.empty() ? std::string("?") : options.replacement;
    for (;;) {
        const size_t to = nextFault < faults.size() ? faults[nextFault].at : pivot.size();
        utf8.clear();
        for (size_t k = from; k < to;) {
            UChar32 codePoint = 0;
            size_t next = k;
            U16_NEXT(pivot.data(), next, to, codePoint);
            if (codePoint >= 0x80) {
                uint64_t end = pivotEnd;
                for (size_t j = next; j < offsets.size(); ++j) {
                    if (offsets[j] != offsets[k]) {
                        end = offsets[j];
                        break;
                    }
                }
                placed.push_back({utf8Fed + utf8.size(), offsets[k], end, Bytes(offsets[k], end)});
            }
            char bytes[4];
            int32_t length = 0;
            U8_APPEND_UNSAFE(bytes, length, codePoint); // a code point ICU decoded
            utf8.append(bytes, size_t(length));
            k = next;
        }
        utf8Fed += utf8.size();
        while (!placed.empty() && placed.front().utf8 + kKeptUtf8 < utf8Fed) {
            placed.pop_front();
        }
        const bool last = final && nextFault == faults.size();
        if (!FeedInner(utf8, last)) {
            return false;
        }
        if (nextFault == faults.size()) {
            break;
        }
        const DecodeFault &found = faults[nextFault++];
        Fault located;
        located.kind = found.kind;
        located.offset = found.offset;
        located.line = line + uint64_t(std::count(pivot.begin(), pivot.begin() + long(found.at), UChar(0x0A)));
        located.bytes = found.bytes;
        const auto *bytes = reinterpret_cast<const uint8_t *>(found.bytes.data());
        const bool one = found.bytes.size() == 1;
        const std::string shown = (one ? "byte " : "bytes ") + HexBytes(bytes, found.bytes.size());
        const std::string are = one ? " is" : " are";
        located.message = Where(located.line, found.offset) + ": " + shown + are +
                          (found.kind == FaultKind::Malformed   ? " not valid " + source.name
                           : found.kind == FaultKind::Undefined ? " not a character of " + source.name
                                                                : std::string(" a character cut off at the end of the input"));
        if (options.policy == Policy::Strict) {
            // What the plug-in's path holds is written first; a fault in it comes first.
            if (!FeedInner(std::string(), true)) {
                return false;
            }
            fault = located;
            Stop(Status::Fault);
            return false;
        }
        ++replaced;
        if (!hasFirst || located.offset < first.offset) {
            hasFirst = true;
            first = located;
        }
        if (options.policy == Policy::Replace) {
            utf8Fed += shownReplacement.size();
            if (!FeedInner(shownReplacement, false)) {
                return false;
            }
        }
        from = to;
    }
    Lines(0, pivot.size());
    if (final) {
        ended = true;
    }
    return true;
}

Result IcuRoute::Feed(const void *piece, size_t n, void *output, size_t room, bool last)
{
    State &s = *state_;
    Result result;
    const auto *input = static_cast<const uint8_t *>(piece);
    auto *out = static_cast<uint8_t *>(output);
    const auto drain = [&] {
        result.written += s.Drain(out + result.written, room - result.written);
        return s.queue.empty();
    };
    if (!drain()) {
        result.status = Status::OutputFull;
        return result;
    }
    if (s.stopped) {
        result.status = s.stopStatus;
        return result;
    }
    // At most this much input is decoded at once, so that memory stays a
    // few such chunks and their output whatever the piece.
    constexpr size_t kChunk = 64 * 1024;
    while (!s.ended && (result.consumed < n || last)) {
        const size_t take = std::min(n - result.consumed, kChunk);
        const bool final = last && result.consumed + take == n;
        s.direct = out + result.written;
        s.directRoom = room - result.written;
        s.directUsed = 0;
        const bool going = s.Chunk(input + result.consumed, take, final);
        result.written += s.directUsed;
        s.direct = nullptr;
        s.directRoom = s.directUsed = 0;
        result.consumed += take;
        if (!going || s.stopped) {
            result.status = drain() ? s.stopStatus : Status::OutputFull;
            return result;
        }
        if (!drain()) {
            result.status = Status::OutputFull;
            return result;
        }
    }
    result.status = Status::InputEmpty;
    return result;
}

Status IcuRoute::ConvertAll(const Converter::Reader &read, const Converter::Writer &write)
{
    Reset();
    ReadBuffer block(std::max<size_t>(state_->options.blockSize, 4096));
    ReadBuffer output(1 << 20); // room for a chunk's output, written there directly
    uint64_t at = 0; // input read so far
    for (;;) {
        const long got = read(block.data(), block.size());
        if (got < 0) {
            *state_->error = "the reader stopped the conversion at byte offset " + std::to_string(at);
            return Status::Failed;
        }
        at += uint64_t(got);
        const bool last = got == 0;
        size_t taken = 0;
        Result result;
        do {
            result = Feed(block.data() + taken, size_t(got) - taken, output.data(), output.size(), last);
            taken += result.consumed;
            if (result.written != 0 && !write(output.data(), result.written)) {
                *state_->error = "the writer stopped the conversion at byte offset " +
                                 std::to_string(at - size_t(got) + taken) + " of the input";
                return Status::Failed;
            }
        } while (result.status == Status::OutputFull);
        if (result.status != Status::InputEmpty || last) {
            return result.status;
        }
    }
}

const Fault *IcuRoute::fault() const
{
    return state_->stopped && state_->stopStatus == Status::Fault ? &state_->fault : nullptr;
}

uint64_t IcuRoute::replaced() const
{
    return state_->replaced + (state_->chain == State::Chain::ToPlugin ? state_->inner->replaced() : 0);
}

const Fault *IcuRoute::firstReplaced() const { return state_->hasFirst ? &state_->first : nullptr; }

void IcuRoute::Reset()
{
    if (state_->inner) {
        state_->inner->Reset();
    }
    state_->Restart(true);
}

void IcuRoute::NextInput()
{
    if (state_->inner) {
        state_->inner->NextInput();
    }
    state_->Restart(false);
}

namespace {

// Whether an ICU converter writes each character apart, with nothing held
// from one to the next but a lead surrogate (no shifts, no mark);
// `pairs`: it writes some pair of characters as one code, and so holds a
// character that may pair with the next.
bool WritesApart(UConverter *icu, bool *pairs)
{
    switch (ucnv_getType(icu)) {
    case UCNV_SBCS:
    case UCNV_DBCS:
    case UCNV_MBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII:
    case UCNV_UTF8:
    case UCNV_UTF16_BigEndian:
    case UCNV_UTF16_LittleEndian:
    case UCNV_UTF32_BigEndian:
    case UCNV_UTF32_LittleEndian: break;
    default: return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    USet *set = uset_openEmpty();
    ucnv_getUnicodeSet(icu, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
    // Strings, the pairs, come after the ranges.
    const int32_t items = uset_getItemCount(set);
    UChar32 start = 0, end = 0;
    UChar text[8];
    UErrorCode itemStatus = U_ZERO_ERROR;
    *pairs = U_FAILURE(status) ||
             (items > 0 && uset_getItem(set, items - 1, &start, &end, text, 8, &itemStatus) != 0);
    uset_close(set);
    return true;
}

// Whether an ICU converter writes (and so reads) the code point.
bool Holds(UConverter *icu, UChar32 codePoint)
{
    UErrorCode status = U_ZERO_ERROR;
    USet *set = uset_openEmpty();
    ucnv_getUnicodeSet(icu, set, UCNV_ROUNDTRIP_AND_FALLBACK_SET, &status);
    const bool holds = U_FAILURE(status) || uset_contains(set, codePoint);
    uset_close(set);
    return holds;
}

// Whether one of ICU's names for the converter starts with `prefix` (in
// any case).
bool NamedLike(UConverter *icu, const char *prefix)
{
    UErrorCode status = U_ZERO_ERROR;
    const char *name = ucnv_getName(icu, &status);
    const uint16_t count = U_SUCCESS(status) ? ucnv_countAliases(name, &status) : 0;
    for (uint16_t i = 0; i < count && U_SUCCESS(status); ++i) {
        const char *alias = ucnv_getAlias(name, i, &status);
        if (alias != nullptr && strncasecmp(alias, prefix, strlen(prefix)) == 0) {
            return true;
        }
    }
    return false;
}

// Where an ICU reader's input may be cut (see BlockCuts).
IcuRoute::Cuts ReaderCuts(UConverter *icu, bool pairs)
{
    switch (ucnv_getType(icu)) {
    case UCNV_SBCS:
    case UCNV_LATIN_1:
    case UCNV_US_ASCII: return pairs ? IcuRoute::Cuts::None : IcuRoute::Cuts::Anywhere;
    case UCNV_DBCS:
    case UCNV_MBCS: break;
    default: return IcuRoute::Cuts::None;
    }
    UBool starters[256];
    UErrorCode status = U_ZERO_ERROR;
    ucnv_getStarters(icu, starters, &status);
    if (U_FAILURE(status)) {
        return IcuRoute::Cuts::None;
    }
    bool multi = false;
    for (unsigned b = 0; b < 256; ++b) {
        if (starters[b] && b < 0x80) {
            return IcuRoute::Cuts::None; // a byte below 0x80 may start a longer character
        }
        multi = multi || starters[b];
    }
    if (!multi) {
        return pairs ? IcuRoute::Cuts::None : IcuRoute::Cuts::Anywhere;
    }
    // Two bytes below 0x80 in a row never lie inside a character of two
    // bytes, nor in GB18030's four (lead, 0x30-0x39, 0x81-0xFE, 0x30-0x39)
    // or EUC's three and four (every byte 0x80 or above).
    if (ucnv_getMaxCharSize(icu) > 2 && !NamedLike(icu, "gb18030") && !NamedLike(icu, "euc")) {
        return IcuRoute::Cuts::None;
    }
    return IcuRoute::Cuts::AfterTwo;
}

} // namespace

IcuRoute::Cuts IcuRoute::BlockCuts() const
{
    const State &s = *state_;
    if (s.options.transliterate || s.options.writeByteOrderMark) {
        return Cuts::None; // context across the cut, or a mark written once
    }
    bool pairs = false;
    if (s.chain == State::Chain::ToPlugin) {
        // The plug-in's UTF-8 reader drops a U+FEFF that starts its input:
        // a block must not start with one that the source can hold.
        if (!s.pluginTargetPlain || (s.decoder && s.decoder->icu() && Holds(s.decoder->icu(), 0xFEFF))) {
            return Cuts::None;
        }
    } else if (s.target.form == Form::Utf16Mark || s.target.form == Form::Utf32Mark) {
        return Cuts::None;
    } else if (s.target.form == Form::Plain || s.target.form == Form::Utf8) {
        if (UConverter *icu = s.encoder->icu()) {
            if (!WritesApart(icu, &pairs)) {
                return Cuts::None;
            }
        } else if (jisx0213::LoopTablesFor(s.target.converter.c_str()) != nullptr) {
            pairs = true; // JIS X 0213's combined kana and letters
        } else {
            return Cuts::None;
        }
    }
    if (s.chain == State::Chain::FromPlugin) {
        switch (s.pluginSource) {
        case Layout::SingleByte: return pairs ? Cuts::None : Cuts::Anywhere;
        case Layout::ShiftJis:
        case Layout::EucJp:
        case Layout::Gbk:
        case Layout::Big5:
        case Layout::Ksc: return Cuts::AfterTwo;
        default: return Cuts::None;
        }
    }
    if (s.source.form == Form::Utf8) {
        return pairs ? Cuts::AfterAscii : Cuts::AtUtf8Character;
    }
    if (s.source.form != Form::Plain || !s.decoder) {
        return Cuts::None;
    }
    if (UConverter *icu = s.decoder->icu()) {
        return ReaderCuts(icu, pairs);
    }
    return s.decoder->reader() == nullptr && jisx0213::LoopTablesFor(s.source.converter.c_str()) != nullptr
               ? Cuts::AfterTwo
               : Cuts::None;
}

Status IcuRoute::ConvertBlock(const uint8_t *data, size_t n, bool atStart,
                              std::vector<uint8_t, ReadMemory<uint8_t>> *output)
{
    if (atStart) {
        Reset();
    } else {
        Resume();
    }
    // Room for three bytes a byte (a single-byte set into UTF-8), left
    // unfilled until written.
    size_t taken = 0, room = 3 * n + 4096;
    for (;;) {
        const size_t at = output->size();
        output->resize(at + room);
        const Result result = Feed(data + taken, n - taken, output->data() + at, room, true);
        taken += result.consumed;
        output->resize(at + result.written);
        if (result.status != Status::OutputFull) {
            return result.status;
        }
        room *= 2;
    }
}

void IcuRoute::Resume()
{
    Reset();
    State &s = *state_;
    if (!Guessed(s.source.form)) {
        s.decided = true; // a mark here is text
    }
    s.markWritten = true;
}

uint64_t IcuRoute::lineFeeds() const { return state_->line - 1; }

void IcuRoute::Adopt(Status stop, const Fault *fault, uint64_t replaced, const Fault *first)
{
    Reset();
    State &s = *state_;
    s.ended = true;
    if (stop == Status::Fault || stop == Status::Failed) {
        s.Stop(stop);
    }
    if (fault != nullptr) {
        s.fault = *fault;
    }
    s.replaced = replaced;
    s.hasFirst = first != nullptr;
    if (first != nullptr) {
        s.first = *first;
    }
}

void IcuRoute::Place(Fault *fault, uint64_t offset, uint64_t lineFeeds)
{
    const std::string was = Where(fault->line, fault->offset);
    fault->offset += offset;
    fault->line += lineFeeds;
    if (fault->message.compare(0, was.size(), was) == 0 && fault->message.size() > was.size() &&
        fault->message[was.size()] == ':') {
        fault->message.replace(0, was.size(), Where(fault->line, fault->offset));
    }
}

} // namespace qlcs_engine
