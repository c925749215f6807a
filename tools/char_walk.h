// qlconv: the engine's character walk, in qlconv's namespace.
#ifndef QLCONV_CHAR_WALK_H
#define QLCONV_CHAR_WALK_H

#include "charset_names.h"
#include "engine/char_walk.h"

#endif // QLCONV_CHAR_WALK_H
