// qlutil: the forms of UTF-8 into a set with tables (utf8_to_tables.h), one
// namespace each: portable, SSE2 where the compiler targets it, and SSSE3
// and AVX2 on x86 whatever the compiler targets, each built with its own
// instructions.
// The library takes the best form the processor has, once; the tests run
// every form the processor has.
#ifndef QLUTIL_UTF8_TO_TABLES_FORMS_H
#define QLUTIL_UTF8_TO_TABLES_FORMS_H

#include "kernels/table_routes.h"
#include "kernels/utf8_groups.h"

namespace qlutil {

using Utf8ToTablesFn = bool (*)(ServicesObject &object, const TableEncoder &encoder, uint32_t replacement,
                                const unsigned char *input, size_t length, Output &output);

// The group decoder of one form, as utf8_to_tables.h expects it: defined in
// the form's namespace (and so, for SSSE3, inside its region), so that it
// is built with the form's instructions and inlined into its loop.
#define QLUTIL_GROUP_FORM(count, groups, readBytes, unit, decode)                                                \
    struct Groups {                                                                                              \
        static constexpr unsigned kCount = count;                                                                \
        static constexpr unsigned kGroups = groups;                                                              \
        static constexpr size_t kReadBytes = readBytes;                                                          \
        using Unit = unit;                                                                                       \
        static unsigned Decode(const unsigned char *p, Unit *codePoints) { return decode(p, codePoints); }       \
    }

namespace portable {
QLUTIL_GROUP_FORM(4, 1, 16, uint32_t, DecodeFourThreeBytePortable);
#include "kernels/utf8_to_tables.h"
} // namespace portable

#if defined(__SSE2__)
namespace sse2 {
QLUTIL_GROUP_FORM(4, 1, 16, uint32_t, DecodeFourThreeByteSse2);
#include "kernels/utf8_to_tables.h"
} // namespace sse2
#endif

#if defined(QLUTIL_X86_FORMS)
// Every function defined from here to the end of the region is built for SSSE3.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
namespace ssse3 {
QLUTIL_GROUP_FORM(5, 1, 16, uint16_t, DecodeFiveThreeByteSsse3);
#include "kernels/utf8_to_tables.h"
} // namespace ssse3
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// And for AVX2: ten at once.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
QLUTIL_GROUP_FORM(5, 2, 32, uint16_t, DecodeTenThreeByteAvx2);
#include "kernels/utf8_to_tables.h"
} // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

struct Utf8ToTablesForm {
    const char *name;
    Utf8ToTablesFn run;
    bool available; // the processor has its instructions
};

// Every form, the best last.
inline const Utf8ToTablesForm *Utf8ToTablesForms(size_t *count)
{
#if defined(QLUTIL_X86_FORMS)
    __builtin_cpu_init();
    static const bool hasSsse3 = __builtin_cpu_supports("ssse3");
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif
    static const Utf8ToTablesForm forms[] = {
        {"portable", portable::RunUtf8ToTables, true},
#if defined(__SSE2__)
        {"sse2", sse2::RunUtf8ToTables, true},
#endif
#if defined(QLUTIL_X86_FORMS)
        {"ssse3", ssse3::RunUtf8ToTables, hasSsse3},
        {"avx2", avx2::RunUtf8ToTables, hasAvx2},
#endif
    };
    *count = sizeof forms / sizeof forms[0];
    return forms;
}

// The best form this processor has.
inline Utf8ToTablesFn BestUtf8ToTables()
{
    size_t count = 0;
    const Utf8ToTablesForm *forms = Utf8ToTablesForms(&count);
    while (count > 1 && !forms[count - 1].available) {
        --count;
    }
    return forms[count - 1].run;
}

} // namespace qlutil

#endif
