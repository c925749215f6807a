/* qlcs: everything a host needs, in one include. */
#ifndef QLCS_QLCS_H
#define QLCS_QLCS_H

#include <qlcs/charset.h>
#include <qlcs/services.h>
#include <qlcs/mbstring.h>
#include <qlcs/japanese.h>
#include <qlcs/yose.h>

#endif
