// Placeholders for the Japanese functions not built yet.
#include <qlcs/japanese.h>

uint32_t euc_han2zen(unsigned char *) { return 0; }
short _euc2shift(tag_TPYAPIServices *, _CSetMapOut *, unsigned char *, uint32_t, const unsigned char *) { return -2; }
short _shift2euc(tag_TPYAPIServices *, _CSetMapOut *, unsigned char *, uint32_t, const unsigned char *) { return -2; }
int32_t detectKanjiCode(const unsigned char *) { return KanjiCodeNone; }
