/* libqlcs_engine.so.1 is the static engine library whole, behind
 * capi/exports.map; this file gives the target a source of its own and
 * checks that the C interface compiles as C. */
#include <qlcs/engine.h>
