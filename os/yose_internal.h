// Helpers of the operating-system layer that the library keeps to itself (not
// installed, not exported); declared here so that unit tests can reach them.
#ifndef QLCS_YOSE_INTERNAL_H
#define QLCS_YOSE_INTERNAL_H

#include <stdint.h>

// pageCount pages of pageSize bytes in whole kilobytes per page, as stored in
// yos_vmemstats_t: 0 for pages below 1 KiB, INT32_MAX (INT32_MIN) where the
// product does not fit.
int32_t YosKilobytesOfPages(long pageSize, long pageCount);

#endif
