// ConvertString of qlutil.so on its table path against its ICU path, which
// the tables are taken from: for every pair of sets, random input and input
// made of whole characters of the source set, the same status, length and
// bytes from both, whatever room the caller gives.
//
// Input: source (1 byte, an index into kIds; bit 7: structured input),
// target (1 byte, an index into kIds), LMBCS group (1 byte, an index into
// kGroups), replacement (1 byte), room (2 bytes, reduced modulo 4 * (input
// length + 1) + 1), payload. Structured input: the payload is read as UTF-16
// code units, and the ICU path writes them in the source set first.
#include "fuzz_support.h"

#include "services/qlutil_ext.h"

#include <dlfcn.h>

#include <vector>

namespace {

const uint32_t kIds[] = {
    QLCS_CHARSET_SHIFT_JIS,    QLCS_CHARSET_GBK,          QLCS_CHARSET_BIG5,         QLCS_CHARSET_KSC,
    QLCS_CHARSET_WINDOWS_1250, QLCS_CHARSET_WINDOWS_1251, QLCS_CHARSET_WINDOWS_1252, QLCS_CHARSET_WINDOWS_1253,
    QLCS_CHARSET_WINDOWS_1254, QLCS_CHARSET_WINDOWS_1255, QLCS_CHARSET_WINDOWS_1256, QLCS_CHARSET_WINDOWS_1257,
    QLCS_CHARSET_WINDOWS_1258, QLCS_CHARSET_ISO_8859_1,   QLCS_CHARSET_ISO_8859_2,   QLCS_CHARSET_ISO_8859_3,
    QLCS_CHARSET_ISO_8859_4,   QLCS_CHARSET_ISO_8859_5,   QLCS_CHARSET_ISO_8859_6,   QLCS_CHARSET_ISO_8859_7,
    QLCS_CHARSET_ISO_8859_8,   QLCS_CHARSET_ISO_8859_9,   QLCS_CHARSET_IBM_437,      QLCS_CHARSET_IBM_737,
    QLCS_CHARSET_IBM_775,      QLCS_CHARSET_IBM_850,      QLCS_CHARSET_IBM_851,      QLCS_CHARSET_IBM_852,
    QLCS_CHARSET_IBM_855,      QLCS_CHARSET_IBM_857,      QLCS_CHARSET_IBM_860,      QLCS_CHARSET_IBM_861,
    QLCS_CHARSET_IBM_862,      QLCS_CHARSET_IBM_863,      QLCS_CHARSET_IBM_864,      QLCS_CHARSET_IBM_865,
    QLCS_CHARSET_IBM_866,      QLCS_CHARSET_IBM_869,      QLCS_CHARSET_IBM_874,      QLCS_CHARSET_EBCDIC_037,
    QLCS_CHARSET_EBCDIC_1026,  QLCS_CHARSET_EBCDIC_500,   QLCS_CHARSET_EBCDIC_875,   QLCS_CHARSET_LMBCS,
    QLCS_CHARSET_UTF16,        QLCS_CHARSET_UTF8,         QLCS_CHARSET_JIS_X0212,    QLCS_CHARSET_EUC_JP,
    QLCS_CHARSET_KOI8_R,
};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];
const uint32_t kGroups[] = {0, 1, 4, 6, 28, 29, 51};
constexpr size_t kGroupCount = sizeof kGroups / sizeof kGroups[0];

QLSAFactoryFn Factory()
{
    static QLSAFactoryFn factory = [] {
        void *library = dlopen(QLCS_BUILD_DIR "/filters/qlutil.so", RTLD_NOW | RTLD_LOCAL);
        FUZZ_CHECK(library != nullptr, "cannot load qlutil.so: %s", dlerror());
        auto found = reinterpret_cast<QLSAFactoryFn>(dlsym(library, QLSA_FACTORY_NAME));
        FUZZ_CHECK(found != nullptr, "qlutil.so has no factory");
        return found;
    }();
    return factory;
}

// The objects stay for the whole run, one pair per target, as a host keeps
// its mappings.
struct Pair {
    tag_TPYAPIServices *tables = nullptr;
    tag_TPYAPIServices *icu = nullptr;
};

Pair &PairFor(size_t target)
{
    static Pair pairs[kIdCount];
    Pair &pair = pairs[target];
    if (!pair.tables) {
        pair.tables = Factory()(0, 0, "/tmp/", 0, QLSA_FACTORY_FLAGS);
        pair.icu = Factory()(0, 0, "/tmp/", 0, QLSA_FACTORY_FLAGS);
        FUZZ_CHECK(pair.tables && pair.icu, "the factory failed");
        QlutilIcuOnlyOf(pair.icu)(pair.icu, 1);
        pair.tables->SetCharSet(pair.tables, kIds[target]);
        pair.icu->SetCharSet(pair.icu, kIds[target]);
    }
    return pair;
}

struct Answer {
    int status;
    std::vector<unsigned char> bytes;
};

Answer Convert(tag_TPYAPIServices *object, uint32_t source, const std::vector<unsigned char> &input, size_t room,
               int replacement)
{
    fuzz::GuardedBuffer buffer(room);
    ServicesBytes in{};
    in.bytes = const_cast<unsigned char *>(input.data());
    in.length = static_cast<uint32_t>(input.size());
    ServicesBytes out{};
    out.bytes = buffer.data();
    out.length = static_cast<uint32_t>(room);
    Answer answer;
    answer.status = object->ConvertString(object, source, &in, &out, replacement);
    FUZZ_CHECK(buffer.GuardIntact(), "wrote past the room of %zu bytes", room);
    if (answer.status) {
        FUZZ_CHECK(out.bytes != nullptr, "success without bytes");
        FUZZ_CHECK(out.bytes != buffer.data() || out.length <= room, "a length beyond the room in the caller's buffer");
        answer.bytes.assign(out.bytes, out.bytes + out.length);
    }
    return answer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t sourceByte = input.Byte();
    const bool structured = (sourceByte & 0x80) != 0;
    const size_t source = (sourceByte & 0x7F) % kIdCount;
    const size_t target = input.Byte() % kIdCount;
    const uint32_t group = kGroups[input.Byte() % kGroupCount];
    const int replacement = input.Byte();
    const uint16_t roomField = input.U16();
    std::vector<unsigned char> text(input.Rest(), input.Rest() + input.RestSize());

    if (structured && kIds[source] == QLCS_CHARSET_JIS_X0212) {
        for (unsigned char &byte : text) {
            byte = static_cast<unsigned char>(0x21 + byte % 94); // rows and cells that exist
        }
    } else if (structured) {
        // Whole characters of the source set, written by the ICU path.
        Pair &writer = PairFor(source);
        writer.icu->lmbcsGroup = group;
        text.resize(text.size() & ~size_t{1});
        const Answer written = Convert(writer.icu, QLCS_CHARSET_UTF16, text, text.size() * 4 + 16, '?');
        if (!written.status) {
            return 0;
        }
        text = written.bytes;
    }
    const size_t room = roomField % (4 * (text.size() + 1) + 1);
    Pair &pair = PairFor(target);
    pair.tables->lmbcsGroup = group;
    pair.icu->lmbcsGroup = group;
    const Answer tables = Convert(pair.tables, kIds[source], text, room, replacement);
    const Answer icu = Convert(pair.icu, kIds[source], text, room, replacement);
    FUZZ_CHECK(tables.status == icu.status, "status %d on the tables, %d on ICU (source %u, target %u)", tables.status,
               icu.status, unsigned(kIds[source]), unsigned(kIds[target]));
    FUZZ_CHECK(tables.bytes == icu.bytes, "%zu bytes on the tables, %zu on ICU (source %u, target %u, group %u)",
               tables.bytes.size(), icu.bytes.size(), unsigned(kIds[source]), unsigned(kIds[target]),
               unsigned(group));
    return 0;
}
