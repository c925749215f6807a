// The character-set name table: names to CharSetIds and widths.
#ifndef QLCS_PLUGIN_NAME_TABLE_H
#define QLCS_PLUGIN_NAME_TABLE_H

#include <qlcs/services.h>

#include <stdint.h>

struct _CSetNameEntry {
    uint32_t key;       // four bytes, first byte most significant
    uint32_t charSetId; // never 0
    uint16_t minBytes;
    uint16_t maxBytes;
};

constexpr unsigned kNameTableRows = 97;
extern const _CSetNameEntry (&kNameTable)[kNameTableRows];

struct _CSetLmbcsGroup {
    const char *name;
    uint32_t group; // itself a CharSetId
};

constexpr unsigned kLmbcsGroupRows = 13;
extern const _CSetLmbcsGroup (&kLmbcsGroups)[kLmbcsGroupRows];

// The four-byte key of a name, or 0 when the name is shorter than 2 bytes.
uint32_t NameKey(const char *name);

// CharSetId of name, or 0 when not found; the widths are written only when found.
uint32_t LookupCharSet(const char *name, uint16_t *minBytes, uint16_t *maxBytes);

// LMBCS group of a name whose CharSetId is 50: the group of the LMBCS name
// with the same name, else of the LMBCS name that has the same key.
uint32_t LmbcsGroupOf(const char *name);

#endif
