// A C++ host built against the installed headers alone: it loads the
// plug-in (argv[1], or libqlcs.so from the loader's search path), opens
// "sjis" and "utf8", converts Shift-JIS text to UTF-8, walks the result with
// the string functions, moves its handles and converts again. Exit status 0
// on success; otherwise one line on stderr says what failed.
#include <qlcs/host.hpp>

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

namespace {

int Fail(const std::string &what)
{
    fprintf(stderr, "cxx_host: %s\n", what.c_str());
    return 1;
}

// "Aテスト" in Shift-JIS and in UTF-8.
const std::string kSjis = "A\x83\x65\x83\x58\x83\x67";
const std::string kUtf8 = "A\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88";

// The characters of a UTF-8 string, walked with "nextchar".
std::vector<unsigned> Walk(const qlcs_host::CharSet &utf8, const std::string &text)
{
    std::vector<unsigned> codes;
    _CSetStrIteratorRec it = qlcs_host::CharSet::Iterator(text.c_str());
    unsigned code = 0;
    while (utf8.NextChar(it, code) > 0) {
        codes.push_back(code);
    }
    return codes;
}

} // namespace

int main(int argc, char **argv)
{
    const char *path = argc > 1 ? argv[1] : "libqlcs.so";
    qlcs_host::Plugin plugin(path);
    if (!plugin.ok()) {
        return Fail(plugin.error());
    }

    // Both sets find the services from the plug-in's own directory.
    qlcs_host::CharSet sjis(plugin, "sjis");
    if (!sjis.ok()) {
        return Fail(sjis.error());
    }
    qlcs_host::CharSet utf8(plugin, "utf8");
    if (!utf8.ok()) {
        return Fail(utf8.error());
    }
    qlcs_host::Mapping toUtf8(sjis, "utf8");
    if (!toUtf8.ok()) {
        return Fail(toUtf8.error());
    }
    std::string converted = toUtf8.Convert(kSjis);
    if (!toUtf8.failure().ok()) {
        return Fail(toUtf8.error());
    }
    if (converted != kUtf8) {
        return Fail("Shift-JIS to UTF-8 gave " + std::to_string(converted.size()) + " bytes, not the " +
                    std::to_string(kUtf8.size()) + " expected");
    }

    const std::vector<unsigned> expected = {0x41, 0xE38386, 0xE382B9, 0xE38388};
    if (Walk(utf8, converted) != expected || utf8.Charlen(converted) != 4) {
        return Fail("walking the UTF-8 result did not give A, テ, ス, ト");
    }
    const char *te = utf8.Strchr(converted.c_str(), 0xE38386);
    if (te != converted.c_str() + 1) {
        return Fail("strchr did not find テ at byte 1");
    }

    // Handles and mappings move; the plug-in object may go first.
    std::vector<qlcs_host::CharSet> sets;
    sets.push_back(std::move(sjis));
    sets.push_back(std::move(utf8));
    std::vector<qlcs_host::Mapping> mappings;
    mappings.push_back(std::move(toUtf8));
    plugin = qlcs_host::Plugin();
    qlcs_host::Mapping again;
    again = std::move(mappings.front());
    mappings.clear();
    if (sjis.ok() || toUtf8.ok() || !again.ok()) {
        return Fail("a moved handle or mapping is in the wrong place");
    }
    converted = again.Convert(kSjis + kSjis);
    if (!again.failure().ok()) {
        return Fail(again.error());
    }
    if (converted != kUtf8 + kUtf8 || Walk(sets[1], converted).size() != 8) {
        return Fail("converting after the moves gave another result");
    }
    return 0;
}
