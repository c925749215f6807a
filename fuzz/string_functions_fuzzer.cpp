// Every string function of the descriptor on "utf8", "sjis", "1252" and
// eucjp instances (the multibyte ones ask our ICU services for lead bytes),
// with limits, counts, codes and positions taken from the input. Strings
// sit in blocks of their exact size and destinations have guard bytes, so
// any read past a terminator or write past the room a caller must provide
// is caught. The results are checked against the character boundaries that
// a walk with "nextchar" finds.
//
// Input: set (1 byte), byte limit n (2), character count m (2), code (4),
// which character supplies the code instead (1), start position (2), then
// the string (up to its first NUL).
#include "fuzz_support.h"

#include <vector>

namespace {

const char *const kSets[] = {"utf8", "sjis", "1252", "eucjp"};
constexpr size_t kSetCount = sizeof kSets / sizeof kSets[0];
constexpr size_t kLongest = 32000; // below every 16-bit limit of the functions

struct Character {
    size_t offset;
    size_t bytes; // bytes that "nextchar" stepped over
    uint32_t code;
    bool whole;   // false: cut short by the terminator
};

// The string's characters, walked with "nextchar" from the start.
std::vector<Character> Walk(_CharSet *handle, unsigned char *s, size_t length)
{
    const fuzz::Functions &f = fuzz::Plugin();
    std::vector<Character> characters;
    _CSetStrIteratorRec it = {};
    it.string = s;
    it.position = 0;
    for (;;) {
        const uint32_t before = it.position;
        unsigned code = 0xFFFFFFFFu;
        const short width = f.nextChar(handle, &it, &code);
        if (width == 0) {
            FUZZ_CHECK(it.position == before && before == length, "end reported at %u of %zu", unsigned(before),
                       length);
            break;
        }
        FUZZ_CHECK(width == -2 || (width >= 1 && width <= 6), "width %d", width);
        const size_t moved = it.position - before;
        if (width == -2) {
            FUZZ_CHECK(it.position == length && moved >= 1, "cut short at %u, position %u", unsigned(before),
                       unsigned(it.position));
        } else {
            FUZZ_CHECK(moved == size_t(width) && it.position <= length, "width %d moved %zu", width, moved);
        }
        characters.push_back({before, moved, code, width != -2});
        FUZZ_CHECK(characters.size() <= length, "more characters than bytes");
    }
    return characters;
}

// End of the last whole character that ends at or before `limit`.
size_t BoundaryAtOrBefore(const std::vector<Character> &characters, size_t limit)
{
    size_t boundary = 0;
    for (const Character &c : characters) {
        if (!c.whole || c.offset + c.bytes > limit) {
            break;
        }
        boundary = c.offset + c.bytes;
    }
    return boundary;
}

size_t WholeCount(const std::vector<Character> &characters)
{
    size_t count = 0;
    while (count < characters.size() && characters[count].whole) {
        ++count;
    }
    return count;
}

void CheckCopies(_CharSet *handle, unsigned char *s, size_t length, const std::vector<Character> &characters,
                 bool singleByte, size_t n, size_t m)
{
    const fuzz::Functions &f = fuzz::Plugin();
    static const unsigned char kPrefix[] = {'p', 'q'};
    constexpr size_t kPrefixLength = sizeof kPrefix;

    // strncpy: n is the destination's size.
    const size_t k = singleByte ? (n < length ? n : length) : BoundaryAtOrBefore(characters, n);
    {
        fuzz::GuardedBuffer d(n);
        FUZZ_CHECK(f.strncpyFn(handle, d.data(), s, static_cast<unsigned>(n)) == 0, "strncpy status");
        FUZZ_CHECK(d.GuardIntact(), "strncpy wrote past %zu bytes", n);
        FUZZ_CHECK(memcmp(d.data(), s, k) == 0, "strncpy did not copy the first %zu bytes", k);
        for (size_t i = k; i < n; ++i) {
            FUZZ_CHECK(n > length ? d[i] == 0 : d[i] == fuzz::GuardedBuffer::kPattern,
                       "strncpy byte %zu of %zu (k %zu, length %zu) is %02x", i, n, k, length, d[i]);
        }
    }
    // strncat: the destination holds its string, k bytes and a NUL.
    {
        fuzz::GuardedBuffer d(kPrefixLength + k + 1);
        memcpy(d.data(), kPrefix, kPrefixLength);
        d[kPrefixLength] = 0;
        FUZZ_CHECK(f.strncatFn(handle, d.data(), s, static_cast<unsigned>(n)) == 0, "strncat status");
        FUZZ_CHECK(d.GuardIntact(), "strncat wrote past the room for %zu bytes", k);
        FUZZ_CHECK(memcmp(d.data() + kPrefixLength, s, k) == 0 && d[kPrefixLength + k] == 0,
                   "strncat did not append %zu bytes and a NUL", k);
    }

    // charncpy: the byte count of the first m characters. A character cut
    // short by the NUL counts with its whole width, a few bytes past the end.
    const size_t whole = WholeCount(characters);
    const size_t room = singleByte ? m : length + 6;
    fuzz::GuardedBuffer d(room);
    const short copied = f.charncpy(handle, d.data(), s, static_cast<unsigned>(m));
    FUZZ_CHECK(d.GuardIntact(), "charncpy wrote past %zu bytes", room);
    FUZZ_CHECK(copied >= 0, "charncpy gave %d", copied);
    const size_t b = size_t(copied);
    if (singleByte) {
        FUZZ_CHECK(b == m, "charncpy gave %zu for %zu characters", b, m);
    } else if (m <= whole) {
        const size_t expected = m == 0 ? 0 : characters[m - 1].offset + characters[m - 1].bytes;
        FUZZ_CHECK(b == expected, "charncpy gave %zu bytes for %zu characters, expected %zu", b, m, expected);
    } else if (whole < characters.size()) {
        FUZZ_CHECK(b > length && b < length + 6, "charncpy gave %zu with a cut-short end at %zu", b, length);
    } else {
        FUZZ_CHECK(b == length, "charncpy gave %zu for all %zu bytes", b, length);
    }
    const size_t kept = b < length ? b : length;
    FUZZ_CHECK(memcmp(d.data(), s, kept) == 0, "charncpy did not copy %zu bytes", kept);
    for (size_t i = kept; i < b; ++i) {
        FUZZ_CHECK(d[i] == 0, "charncpy did not pad byte %zu", i);
    }
    FUZZ_CHECK(d.Untouched(b, room), "charncpy wrote past %zu bytes", b);

    // charncat: the same bytes (those that exist) and a NUL, when any.
    {
        fuzz::GuardedBuffer t(kPrefixLength + kept + 1);
        memcpy(t.data(), kPrefix, kPrefixLength);
        t[kPrefixLength] = 0;
        FUZZ_CHECK(f.charncat(handle, t.data(), s, static_cast<unsigned>(m)) == 0, "charncat status");
        FUZZ_CHECK(t.GuardIntact(), "charncat wrote past the room for %zu bytes", kept);
        FUZZ_CHECK(memcmp(t.data() + kPrefixLength, s, kept) == 0 && t[kPrefixLength + kept] == 0,
                   "charncat did not append %zu bytes and a NUL", kept);
    }
}

void CheckSearches(_CharSet *handle, unsigned char *s, size_t length, const std::vector<Character> &characters,
                   bool singleByte, uint32_t code)
{
    const fuzz::Functions &f = fuzz::Plugin();
    unsigned char *first = nullptr;
    unsigned char *last = nullptr;
    if (code == 0 || (singleByte && (code & 0xFF) == 0)) {
        first = last = s + length;
    } else if (singleByte) {
        first = reinterpret_cast<unsigned char *>(strchr(reinterpret_cast<char *>(s), int(code & 0xFF)));
        last = reinterpret_cast<unsigned char *>(strrchr(reinterpret_cast<char *>(s), int(code & 0xFF)));
    } else {
        for (const Character &c : characters) {
            if (c.whole && c.code == code) {
                last = s + c.offset;
                if (first == nullptr) {
                    first = last;
                }
            }
        }
    }
    unsigned char *found = reinterpret_cast<unsigned char *>(1);
    FUZZ_CHECK(f.strchrFn(handle, s, code, &found) == 0 && found == first, "strchr %08x gave offset %td",
               unsigned(code), found == nullptr ? -1 : found - s);
    found = reinterpret_cast<unsigned char *>(1);
    FUZZ_CHECK(f.strrchrFn(handle, s, code, &found) == 0 && found == last, "strrchr %08x gave offset %td",
               unsigned(code), found == nullptr ? -1 : found - s);

    unsigned count = 0xFFFFFFFFu;
    FUZZ_CHECK(f.charlen(handle, s, &count) == 0, "charlen status");
    FUZZ_CHECK(count == (singleByte ? length : characters.size()), "charlen %u for %zu characters", count,
               characters.size());
}

void CheckCharcat(_CharSet *handle, const std::vector<Character> &characters, const unsigned char *s,
                  bool singleByte, uint32_t code, size_t which)
{
    const fuzz::Functions &f = fuzz::Plugin();
    // Any code appends at most four bytes (one in single-byte mode) and a NUL.
    {
        fuzz::GuardedBuffer t(1 + 4 + 1);
        t[0] = 'x';
        t[1] = 0;
        FUZZ_CHECK(f.charcat(handle, t.data(), code) == 0, "charcat status");
        FUZZ_CHECK(t.GuardIntact(), "charcat %08x wrote past its room", unsigned(code));
        const size_t grown = strlen(reinterpret_cast<const char *>(t.data())) - 1;
        FUZZ_CHECK(grown <= (singleByte ? 1u : 4u), "charcat %08x appended %zu bytes", unsigned(code), grown);
    }
    // The code of a whole character of the string is written back as its bytes.
    if (characters.empty() || !characters[which % characters.size()].whole) {
        return;
    }
    const Character &c = characters[which % characters.size()];
    if (c.bytes > 4) {
        return; // five- and six-byte UTF-8 forms keep only four bytes in their code
    }
    fuzz::GuardedBuffer t(c.bytes + 1);
    t[0] = 0;
    FUZZ_CHECK(f.charcat(handle, t.data(), c.code) == 0, "charcat status");
    FUZZ_CHECK(t.GuardIntact(), "charcat wrote past its room");
    FUZZ_CHECK(memcmp(t.data(), s + c.offset, c.bytes) == 0 && t[c.bytes] == 0,
               "charcat of the code %08x did not give back its %zu bytes", unsigned(c.code), c.bytes);
}

void CheckIteration(_CharSet *handle, unsigned char *s, size_t length, bool singleByte, size_t start)
{
    const fuzz::Functions &f = fuzz::Plugin();
    _CSetStrIteratorRec it = {};
    it.string = s;
    it.position = static_cast<uint32_t>(start);
    for (size_t steps = 0;; ++steps) {
        FUZZ_CHECK(steps <= length - start + 1, "no end after %zu steps from %zu", steps, start);
        const uint32_t at = it.position;
        unsigned current = 0xFFFFFFFFu;
        const short peeked = f.currChar(handle, &it, &current);
        FUZZ_CHECK(it.position == at, "currchar moved the position");
        unsigned code = 0xFFFFFFFFu;
        const short width = f.nextChar(handle, &it, &code);
        FUZZ_CHECK(peeked == width, "currchar %d, nextchar %d at %u", peeked, width, unsigned(at));
        if (width == 0) {
            FUZZ_CHECK(at == length && it.position == at && current == 0, "end at %u of %zu", unsigned(at), length);
            break;
        }
        FUZZ_CHECK(current == code, "currchar %08x, nextchar %08x", current, code);
        FUZZ_CHECK(singleByte ? width == 1 : (width == -2 || (width >= 1 && width <= 6)), "width %d", width);
        if (width == -2) {
            FUZZ_CHECK(it.position == length, "cut short, position %u of %zu", unsigned(it.position), length);
        } else {
            FUZZ_CHECK(it.position == at + uint32_t(width) && it.position <= length, "moved from %u to %u",
                       unsigned(at), unsigned(it.position));
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static fuzz::Handle handles[kSetCount];
    static bool singleByte[kSetCount];

    fuzz::Input in(data, size);
    const size_t set = in.Byte() % kSetCount;
    const uint16_t limitField = in.U16();
    const uint16_t countField = in.U16();
    uint32_t code = in.U32();
    const uint8_t which = in.Byte();
    const uint16_t startField = in.U16();

    if (!handles[set].open()) {
        FUZZ_CHECK(handles[set].Open(kSets[set], nullptr), "cannot open \"%s\"", kSets[set]);
        // 1252 is the one single-byte set here.
        singleByte[set] = strcmp(kSets[set], "1252") == 0;
    }
    _CharSet *handle = handles[set].handle();

    size_t length = strnlen(reinterpret_cast<const char *>(in.Rest()), in.RestSize());
    length = length < kLongest ? length : kLongest;
    fuzz::ExactBytes string(in.Rest(), length, true);
    unsigned char *s = string.data();

    const std::vector<Character> characters = Walk(handle, s, length);
    if (singleByte[set]) {
        FUZZ_CHECK(characters.size() == length, "single-byte walk gave %zu characters", characters.size());
    }
    // Limits up to a little beyond the string, so that both sides are met.
    const size_t n = limitField % (length + 8);
    const size_t m = countField % (length + 8);
    if ((which & 0x80) != 0 && !characters.empty()) {
        code = characters[which % characters.size()].code;
    }

    CheckCopies(handle, s, length, characters, singleByte[set], n, m);
    CheckSearches(handle, s, length, characters, singleByte[set], code);
    CheckCharcat(handle, characters, s, singleByte[set], code, which);
    CheckIteration(handle, s, length, singleByte[set], startField % (length + 1));
    FUZZ_CHECK(memcmp(s, in.Rest(), length) == 0 && s[length] == 0, "a function changed its source string");
    return 0;
}
