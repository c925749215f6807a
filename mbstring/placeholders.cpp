// Placeholders for string functions not built yet: each fails with -2.
#include <qlcs/mbstring.h>

// Gives the descriptor's string entries and CharSetInit's UTF8CharLen something to link against.
// The functions read no argument and write no output, and the tables, having no initialiser, start
// with every entry zero.
unsigned char UTF8CharLen[256];
unsigned char EUCCharLen[256];
unsigned char SJISCharLen[256];
unsigned char KRCharLen[256];
unsigned char SCNCharLen[256];
unsigned char TdCNCharLen[256];

short QLCSStrncpy(_CharSet *, unsigned char *, const unsigned char *, unsigned int) { return -2; }
short QLCSStrncat(_CharSet *, unsigned char *, const unsigned char *, unsigned int) { return -2; }
short QLCSCharncpy(_CharSet *, unsigned char *, unsigned char *, unsigned int) { return -2; }
short QLCSCharncat(_CharSet *, unsigned char *, unsigned char *, unsigned int) { return -2; }
short QLCSCharcat(_CharSet *, unsigned char *, uint32_t) { return -2; }
short QLCSStrchr(_CharSet *, unsigned char *, unsigned int, unsigned char **) { return -2; }
short QLCSStrrchr(_CharSet *, unsigned char *, unsigned int, unsigned char **) { return -2; }
short QLCSCharlen(_CharSet *, unsigned char *, unsigned int *) { return -2; }
// The -2 for a character cut short moves it->position onto the terminator; this one leaves it
// alone, so a loop that carries on after -2 would not advance.
short QLCSNextChar(_CharSet *, _CSetStrIteratorRec *, unsigned int *) { return -2; }
short QLCSCurrChar(_CharSet *, _CSetStrIteratorRec *, unsigned int *) { return -2; }
