/* The public headers as a C99 host sees them: they compile as C, and the
 * records have the same sizes there as in C++. */
#include <qlcs/qlcs.h>

size_t QlcsCRecordSize(int which)
{
    switch (which) {
    case 0: return sizeof(_CharSet);
    case 1: return sizeof(_CSetMapIn);
    case 2: return sizeof(_CSetMapOut);
    case 3: return sizeof(_CSetStrIteratorRec);
    case 4: return sizeof(_CSetDescriptor);
    case 5: return sizeof(struct tag_TPYAPIServices);
    case 6: return sizeof(yos_flock_t);
    case 7: return sizeof(yos_vmemstats_t);
    default: return 0;
    }
}
