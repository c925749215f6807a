// The engine's pair: one pair of character sets opened on the plug-in, as a host does it.
#ifndef QLCS_ENGINE_CONVERTER_H
#define QLCS_ENGINE_CONVERTER_H

#include "charset_names.h"
#include "split_rule.h"

#include <qlcs/host.hpp>

#include <memory>
#include <string>
#include <vector>

namespace qlcs_engine {

class PairMapping {
public:
    // Opens the source set on a handle of its own and maps it to the target.
    // On failure, error says what could not be loaded.
    bool Open(const qlcs_host::Functions &functions, const CharSetName &source, const CharSetName &target,
              const std::string &baseDir, std::string *error);

    // Converts data[0, n) as one whole string and appends the result to out
    // (the EUC-JP converter, which stops at a NUL, is given the text between
    // NUL bytes). False when the plug-in or its services could not convert
    // it; out is then as it was.
    bool Convert(const uint8_t *data, size_t n, std::vector<uint8_t> *out);

    // Which EUC-JP output a wrapped target can write (ISO-2022-JP and its
    // extended forms): a character outside it becomes the replacement, so
    // that it counts as one the target cannot hold.
    enum class Repertoire : uint8_t {
        All,
        Jis0208,         // ASCII and JIS X 0208's rows 1-8 and 16-84
        Jis0208And0212,  // and JIS X 0212
        NoJis0212,       // everything but JIS X 0212 (code page 50221's)
    };
    void SetRepertoire(Repertoire repertoire) { repertoire_ = repertoire; }
    Repertoire repertoire() const { return repertoire_; }

    // JIS X 0201 Roman, which ISO-2022-JP designates with ESC ( J, has ¥
    // and ‾ where ASCII has 0x5C and 0x7E; EUC-JP has no code for either.
    // Between the ISO-2022-JP reader or writer and this mapping they travel
    // as these bytes, which EUC-JP never uses alone. With a wrapped target
    // (SetRepertoire) the source's ¥ and ‾ come out as them; with
    // SetRomanSource, these bytes of the input are ¥ and ‾.
    static constexpr uint8_t kRomanYen = 0xA0;
    static constexpr uint8_t kRomanOverline = 0xFF;
    static bool IsRoman(unsigned b) { return b == kRomanYen || b == kRomanOverline; }
    // ¥ (U+00A5) or ‾ (U+203E), for one of those bytes.
    static uint32_t RomanCodePoint(unsigned b) { return b == kRomanYen ? 0xA5 : 0x203E; }
    void SetRomanSource(bool roman) { romanSource_ = roman; }
    bool romanSource() const { return romanSource_; }

    const CharSetName &source() const { return *source_; }
    const CharSetName &target() const { return *target_; }
    MapPath path() const { return path_; }
    const qlcs_host::Functions &functions() const { return *functions_; }
    const std::string &baseDir() const { return baseDir_; }

private:
    // Shift-JIS to EUC-JP: the characters with leads F0-FC (user-defined
    // rows and IBM's extensions of code page 932), which the plug-in's own
    // converter has no rows for, go through the services' tables instead.
    bool ConvertShiftJis(const uint8_t *data, size_t n, std::vector<uint8_t> *out);
    bool ConvertThroughServices(const uint8_t *data, size_t n, std::vector<uint8_t> *out);

    std::unique_ptr<qlcs_host::CharSet> charSet_;
    std::unique_ptr<qlcs_host::Mapping> mapping_;
    const CharSetName *source_ = nullptr;
    const CharSetName *target_ = nullptr;
    MapPath path_ = MapPath::Services;
    const qlcs_host::Functions *functions_ = nullptr;
    std::string baseDir_;
    // Opened at the first character that needs them: Shift-JIS into UTF-8,
    // UTF-8 into EUC-JP.
    std::unique_ptr<qlcs_host::CharSet> shiftJis_, utf8_;
    std::unique_ptr<qlcs_host::Mapping> shiftJisToUtf8_, utf8ToEucJp_;
    std::string detour_;
    std::vector<uint8_t> lengths_; // of each character the services wrote for a run
    Repertoire repertoire_ = Repertoire::All;

    void Restrict(std::vector<uint8_t> *out, size_t from) const;

    bool ConvertPlain(const uint8_t *data, size_t n, std::vector<uint8_t> *out);
    // Input holding the Roman bytes, each converted on its own.
    bool ConvertRomanSource(const uint8_t *data, size_t n, std::vector<uint8_t> *out);
    // Into a wrapped target: the source's ¥ and ‾ become the Roman bytes.
    bool ConvertRomanTarget(const uint8_t *data, size_t n, std::vector<uint8_t> *out);
    // The source's own bytes for ¥ and ‾, found once; empty where the source
    // has none of its own (Shift-JIS and EUC-JP read 0x5C as "\").
    void FindSourceRoman();
    // UTF-8 text converted into the target by the services.
    bool ConvertUtf8(const std::string &utf8, std::vector<uint8_t> *out);

    bool romanSource_ = false;
    bool sourceRomanKnown_ = false;
    std::string sourceYen_, sourceOverline_;
    std::unique_ptr<CharWalk> sourceWalk_;
    std::unique_ptr<qlcs_host::CharSet> utf8Source_;
    std::unique_ptr<qlcs_host::Mapping> utf8ToTarget_;
    std::vector<uint8_t> run_;
};

// What the services library's loader tries, for messages.
std::string ServicesCandidates(const std::string &baseDir);

} // namespace qlcs_engine

#endif // QLCS_ENGINE_CONVERTER_H
