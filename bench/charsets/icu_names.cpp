// Prints every ICU converter as one tab-separated line: its name, its type,
// its fewest and most bytes per character, whether it writes "A" as EBCDIC
// does (0xC1), its IANA and MIME names (or "-") and its aliases, those that
// open another converter marked with a leading '*'. charsets.py reads it.
#include <unicode/ucnv.h>

#include <stdio.h>
#include <string.h>

int main()
{
    const int32_t count = ucnv_countAvailable();
    for (int32_t i = 0; i < count; ++i) {
        const char *name = ucnv_getAvailableName(i);
        UErrorCode status = U_ZERO_ERROR;
        UConverter *converter = ucnv_open(name, &status);
        if (U_FAILURE(status)) {
            continue;
        }
        const int type = int(ucnv_getType(converter));
        const int least = ucnv_getMinCharSize(converter);
        const int most = ucnv_getMaxCharSize(converter);
        char written[8] = {0};
        const UChar letter[] = {u'A'};
        status = U_ZERO_ERROR;
        const int32_t length = ucnv_fromUChars(converter, written, sizeof written, letter, 1, &status);
        const bool ebcdic = U_SUCCESS(status) && length >= 1 && static_cast<unsigned char>(written[length - 1]) == 0xC1;
        ucnv_close(converter);
        status = U_ZERO_ERROR;
        const char *iana = ucnv_getStandardName(name, "IANA", &status);
        status = U_ZERO_ERROR;
        const char *mime = ucnv_getStandardName(name, "MIME", &status);
        printf("%s\t%d\t%d\t%d\t%d\t%s\t%s\t", name, type, least, most, ebcdic ? 1 : 0, iana ? iana : "-", mime ? mime : "-");
        status = U_ZERO_ERROR;
        const uint16_t aliases = ucnv_countAliases(name, &status);
        for (uint16_t a = 0; a < aliases; ++a) {
            status = U_ZERO_ERROR;
            const char *alias = ucnv_getAlias(name, a, &status);
            if (U_FAILURE(status) || alias == nullptr) {
                continue;
            }
            // Only the aliases that open this converter (a few are shared).
            status = U_ZERO_ERROR;
            UConverter *opened = ucnv_open(alias, &status);
            bool same = false;
            if (U_SUCCESS(status)) {
                status = U_ZERO_ERROR;
                const char *canonical = ucnv_getName(opened, &status);
                same = canonical != nullptr && strcmp(canonical, name) == 0;
                ucnv_close(opened);
            }
            printf("%s%s%s", a == 0 ? "" : " ", same ? "" : "*", alias);
        }
        printf("\n");
    }
    return 0;
}
