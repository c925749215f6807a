/* qlcs: everything a host needs, in one include.
 *
 *   <qlcs/charset.h>   the descriptor, handles, mapping records, statuses,
 *                      output sizing and terminators, the threading rule
 *   <qlcs/mbstring.h>  the string functions and character codes, width tables
 *   <qlcs/japanese.h>  EUC-JP <-> Shift-JIS, katakana widening, detection
 *   <qlcs/services.h>  the contract with the conversion-services library
 *   <qlcs/yose.h>      the yos_ operating-system layer
 *
 * C++ hosts: <qlcs/host.hpp> loads the plug-in and wraps all of it (not
 * included here). */
#ifndef QLCS_QLCS_H
#define QLCS_QLCS_H

#include <qlcs/charset.h>
#include <qlcs/services.h>
#include <qlcs/mbstring.h>
#include <qlcs/japanese.h>

/* The yos_ layer carries the platform's default off_t in its records. A
 * 32-bit host built with 64-bit file offsets cannot share them, so for it the
 * umbrella leaves <qlcs/yose.h> out (including it directly stops the build
 * with an explanation); everything else stays usable. */
#if !(defined(__SIZEOF_LONG__) && __SIZEOF_LONG__ == 4 && defined(_FILE_OFFSET_BITS) && _FILE_OFFSET_BITS == 64)
#include <qlcs/yose.h>
#endif

#endif
