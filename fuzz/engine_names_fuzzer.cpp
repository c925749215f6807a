// Character-set names as a careless or hostile user types them, through
// Resolve and through opening a Converter both ways: never a crash, the same
// answer from Resolve with and without the canonical name, the same set for
// every spelling that differs only in case and punctuation, a canonical
// name that opens the same conversion, and for a refused name one clear
// line (no line break nor other control byte, whatever the name held).
//
// Input: mode (1 byte: bits 0-1 how the name is made; bits 2-7 the number
// of copies of the payload in a long name), index (1 byte, into the
// engine's names), payload. Modes: 0 the payload itself, up to its first
// NUL; 1 a known name with the payload's bytes as a case and punctuation
// pattern; 2 a known name with the payload around it; 3 the payload
// repeated into a long name.
#include "fuzz_support.h"

#include "engine/charset_names.h"

#include <qlcs/engine.hpp>

#include <map>
#include <string>
#include <vector>

namespace {

using qlcs_engine::Converter;

const qlcs_host::Plugin &SharedPlugin()
{
    static const qlcs_host::Plugin plugin(QLCS_BUILD_DIR "/lib/libqlcs.so");
    FUZZ_CHECK(plugin.ok(), "cannot load the plug-in: %s", plugin.error().c_str());
    return plugin;
}

// Every spelling the engine lists: its table's names and its aliases.
const std::vector<std::string> &KnownNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> found;
        for (size_t i = 0; i < qlcs_engine::kCharSetNameCount; ++i) {
            found.push_back(qlcs_engine::kCharSetNames[i].name);
        }
        for (size_t i = 0; i < qlcs_engine::kAliasCount; ++i) {
            found.push_back(qlcs_engine::kAliases[i].alias);
        }
        return found;
    }();
    return names;
}

std::string Shown(const std::string &name)
{
    std::string text;
    char byte[8];
    for (size_t i = 0; i < name.size() && i < 64; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += char(c);
        } else {
            snprintf(byte, sizeof byte, "\\x%02X", c);
            text += byte;
        }
    }
    return name.size() > 64 ? text + "... (" + std::to_string(name.size()) + " bytes)" : text;
}

// A refusal is one line a terminal shows as it is: no control byte.
void CheckRefusal(const std::string &error, const std::string &name)
{
    FUZZ_CHECK(!error.empty(), "\"%s\" refused without a word", Shown(name).c_str());
    for (const char c : error) {
        const unsigned char byte = static_cast<unsigned char>(c);
        FUZZ_CHECK(byte >= 0x20 && byte != 0x7F, "\"%s\" refused with a control byte %02X in \"%s\"",
                   Shown(name).c_str(), byte, Shown(error).c_str());
    }
}

// Text that every set holds the start of, and that tells the sets apart.
const std::string kProbe = "Az09 \xc3\xa9\xe3\x81\x82\n";

// What a name does to the probe, UTF-8 into it: the bytes, or the refusal.
std::string Written(const char *name)
{
    Converter converter(SharedPlugin(), "UTF-8", name);
    if (!converter.ok()) {
        return "refused";
    }
    qlcs_engine::Options replace;
    replace.policy = qlcs_engine::Policy::Replace;
    Converter replacing(SharedPlugin(), "UTF-8", name, replace);
    std::string output;
    return replacing.Convert(kProbe, &output) ? output : "failed";
}

// The canonical name opens the conversion that its spellings open; asked
// once for each pair of canonical name and name folded to its letters.
void CheckCanonical(const std::string &name, const std::string &canonical)
{
    static std::map<std::string, std::string> checked;
    std::string folded;
    for (const char c : name) {
        if (c != '-' && c != '_' && c != '.' && c != ' ') {
            folded += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
        }
    }
    if (folded.size() > 64 || !checked.emplace(canonical + '\n' + folded, std::string()).second) {
        return;
    }
    const std::string byName = Written(name.c_str());
    const std::string byCanonical = Written(canonical.c_str());
    FUZZ_CHECK(byName == byCanonical, "\"%s\" writes [%s], its canonical name \"%s\" [%s]", Shown(name).c_str(),
               Shown(byName).c_str(), canonical.c_str(), Shown(byCanonical).c_str());
}

std::string MakeName(fuzz::Input &input)
{
    const uint8_t mode = input.Byte();
    const std::vector<std::string> &known = KnownNames();
    const std::string &base = known[input.Byte() % known.size()];
    const std::string payload(reinterpret_cast<const char *>(input.Rest()), input.RestSize());
    const std::string untilNul = payload.substr(0, payload.find('\0'));
    switch (mode & 3) {
    case 0: return untilNul;
    case 1: {
        // Each payload byte says what becomes of one letter of the name:
        // bit 0 its case flipped, bits 1-2 a '-', '_', '.' or ' ' before it.
        static const char kMarks[] = {'-', '_', '.', ' '};
        std::string name;
        for (size_t i = 0; i < base.size(); ++i) {
            const uint8_t pattern = i < payload.size() ? static_cast<uint8_t>(payload[i]) : 0;
            char c = base[i];
            if ((pattern & 1) != 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
                c = char(c ^ 0x20);
            }
            if ((pattern & 0x80) != 0) {
                name += kMarks[(pattern >> 1) & 3];
            }
            name += c;
        }
        return name;
    }
    case 2: {
        const size_t half = untilNul.size() / 2;
        return untilNul.substr(0, half) + base + untilNul.substr(half);
    }
    default: {
        std::string name;
        const size_t copies = size_t(mode >> 2) * 64 + 1;
        for (size_t i = 0; i < copies && !untilNul.empty(); ++i) {
            name += untilNul;
        }
        return name;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const std::string name = MakeName(input);

    std::string canonical;
    const bool known = qlcs_engine::Resolve(name.c_str(), &canonical);
    FUZZ_CHECK(known == qlcs_engine::Resolve(name.c_str()), "\"%s\": Resolve answers differently with a canonical name",
               Shown(name).c_str());
    if (known) {
        FUZZ_CHECK(!canonical.empty(), "\"%s\" resolves to an empty name", Shown(name).c_str());
        std::string again;
        FUZZ_CHECK(qlcs_engine::Resolve(canonical.c_str(), &again) && again == canonical,
                   "\"%s\" resolves to \"%s\", which resolves to \"%s\"", Shown(name).c_str(), canonical.c_str(),
                   again.c_str());
        // Case and punctuation blind: the upper- and lower-case spellings
        // are the same set.
        std::string upper = name, lower = name;
        for (size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            upper[i] = (c >= 'a' && c <= 'z') ? char(c - 0x20) : c;
            lower[i] = (c >= 'A' && c <= 'Z') ? char(c + 0x20) : c;
        }
        std::string upperCanonical, lowerCanonical;
        FUZZ_CHECK(qlcs_engine::Resolve(upper.c_str(), &upperCanonical) && upperCanonical == canonical &&
                       qlcs_engine::Resolve(lower.c_str(), &lowerCanonical) && lowerCanonical == canonical,
                   "\"%s\" is \"%s\", but \"%s\" is \"%s\" and \"%s\" is \"%s\"", Shown(name).c_str(),
                   canonical.c_str(), Shown(upper).c_str(), upperCanonical.c_str(), Shown(lower).c_str(),
                   lowerCanonical.c_str());
        CheckCanonical(name, canonical);
    }

    // Opening either way: a known name opens (but a source-only name as a
    // target), an unknown one is refused in one line.
    Converter from(SharedPlugin(), name.c_str(), "UTF-8");
    FUZZ_CHECK(from.ok() == known, "\"%s\" %s as a source: %s", Shown(name).c_str(),
               from.ok() ? "opens" : "does not open", from.error().c_str());
    if (!from.ok()) {
        CheckRefusal(from.error(), name);
    }
    Converter to(SharedPlugin(), "UTF-8", name.c_str());
    FUZZ_CHECK(!to.ok() || known, "\"%s\" opens as a target, yet Resolve does not know it", Shown(name).c_str());
    if (!to.ok()) {
        CheckRefusal(to.error(), name);
    }
    return 0;
}
