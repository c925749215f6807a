// Placeholders for descriptor functions not built yet: each fails with -2.
#include "frame.h"

// Lets the descriptor's function pointers link without the real frame: arguments go unread, no
// instance or mapping is created, and output slots keep what the caller put there.
short CharSetInit(_CharSet *, _CSetInstance **) { return -2; }
short CharSetDestroy(_CharSet *, _CSetInstance *) { return -2; }
short MappingNew(_CharSet *, const char *, _CSetMapping **) { return -2; }
short MapExpFactor(_CharSet *, _CSetMapping *, uint16_t *) { return -2; }
short MapInit(_CharSet *, _CSetMapping *, void **) { return -2; }
short MapString(_CharSet *, _CSetMapIn *, _CSetMapOut *) { return -2; }
short MapStringFree(_CharSet *, void *) { return -2; }
short MapFree(_CharSet *, void *) { return -2; }
short MappingDestroy(_CharSet *, _CSetMapping *) { return -2; }
