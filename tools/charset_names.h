// qlconv: the engine's character-set names, in qlconv's namespace.
#ifndef QLCONV_CHARSET_NAMES_H
#define QLCONV_CHARSET_NAMES_H

#include "engine/charset_names.h"

namespace qlconv {
using namespace qlcs_engine;
} // namespace qlconv

#endif // QLCONV_CHARSET_NAMES_H
