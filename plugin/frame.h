// The descriptor functions of the plug-in frame. They have no exported
// symbol: hosts reach them only through the descriptor.
#ifndef QLCS_PLUGIN_FRAME_H
#define QLCS_PLUGIN_FRAME_H

#include "instance.h"

short CharSetInit(_CharSet *handle, _CSetInstance **instanceOut);
short CharSetDestroy(_CharSet *handle, _CSetInstance *instance);
short MappingNew(_CharSet *handle, const char *targetName, _CSetMapping **mappingOut);
short MapExpFactor(_CharSet *handle, _CSetMapping *mapping, uint16_t *factorOut);
short MapInit(_CharSet *handle, _CSetMapping *mapping, void **slot);
short MapString(_CharSet *handle, _CSetMapIn *request, _CSetMapOut *result);
short MapStringFree(_CharSet *handle, void *block);
short MapFree(_CharSet *handle, void *ignored);
short MappingDestroy(_CharSet *handle, _CSetMapping *mapping);

// Destroys the instance's current mapping, if any, with its services object
// and blocks; the instance then has none.
void ReleaseMapping(_CSetInstance *instance);

// True when a services object carries our services library's mark (word 3),
// so that its further words of qlutil_ext.h may be read.
bool IsOurServices(const tag_TPYAPIServices *services);

// The mapping's block of at least `bytes` bytes, taken anew only when the one
// it has is smaller; null when no memory is given (the old block is kept).
unsigned char *ScratchOf(ScratchBlock *block, size_t bytes);

// Finds, loads and resolves the services library for an instance (0 or -2).
short LoadServices(_CharSet *handle, _CSetInstance *instance);

#endif
