// Which two- and three-byte characters of Shift-JIS or EUC-JP the set
// defines, as the conversion services' own table of the set says. The
// plug-in's own converters between the two translate every well-formed
// code by arithmetic, defined or not; strict conversion asks this table so
// that an undefined code faults instead of passing through.
#ifndef QLCS_ENGINE_DEFINED_CELLS_H
#define QLCS_ENGINE_DEFINED_CELLS_H

#include "charset_names.h"

#include <qlcs/host.hpp>

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace qlcs_engine {

class DefinedCells {
public:
    // The table of `set` (Shift-JIS or EUC-JP), from the cell table that
    // detection reads (engine/detect/cell_table.h: every code converted
    // into UTF-8 through the services once per process), made once per
    // process and shared by every converter and thread; null when the
    // services cannot tell (the caller then checks nothing more).
    static std::shared_ptr<const DefinedCells> Load(const qlcs_host::Functions &functions, const std::string &baseDir,
                                                    const CharSetName &set);

    // A well-formed two-byte code (lead, trail): Shift-JIS, or EUC-JP code
    // set 1.
    bool Pair(unsigned lead, unsigned trail) const { return pairs_[(lead << 8) | trail] != 0; }
    // EUC-JP code set 3: 8F, first, second.
    bool Triple(unsigned first, unsigned second) const { return triples_[(first << 8) | second] != 0; }

private:
    std::vector<uint8_t> pairs_ = std::vector<uint8_t>(65536, 1);
    std::vector<uint8_t> triples_ = std::vector<uint8_t>(65536, 1);
};

} // namespace qlcs_engine

#endif // QLCS_ENGINE_DEFINED_CELLS_H
