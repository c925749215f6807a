// Writes engine/detect/compiled_cells.h: the cell table of every set that
// detection reads through the plug-in, as the plug-in's converters give it
// now, compiled into the engine as plain arrays, so that detection builds
// and unpacks nothing at run time (a table costs only the pages a text
// touches). Run it again whenever the services' tables change (the test
// Detect.CompiledCellsAreTheConverters fails until then):
//
//     build/bench/detect_cell_dump > engine/detect/compiled_cells.h
#include "cell_table.h"

#include <qlcs/host.hpp>

#include <stdio.h>

#include <stdint.h>

#include <string>

using namespace qlcs_engine::detect;

namespace {

// One array of code points, sixteen a line.
void PrintArray(const char *name, const uint16_t *cells, size_t count)
{
    printf("inline constexpr uint16_t %s[%zu] = {", name, count);
    for (size_t i = 0; i < count; ++i) {
        printf("%s%u,", i % 16 == 0 ? "\n    " : "", unsigned(cells[i]));
    }
    printf("\n};\n");
}

} // namespace

int main()
{
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    if (!plugin.ok()) {
        fprintf(stderr, "detect_cell_dump: %s\n", plugin.error().c_str());
        return 1;
    }
    printf("// The cell tables of the sets detection reads through the plug-in, as the\n"
           "// plug-in's converters read every cell: the code point of each byte 80-FF\n"
           "// alone, of each pair (lead - 0x80) * 256 + trail, and of EUC-JP's 8F\n"
           "// triples (second - 0xA1) * 94 + (third - 0xA1); 0 for no character.\n"
           "// Written by bench/detect's detect_cell_dump; do not edit.\n"
           "#ifndef QLCS_ENGINE_DETECT_COMPILED_CELLS_H\n"
           "#define QLCS_ENGINE_DETECT_COMPILED_CELLS_H\n\n"
           "#include <stdint.h>\n\n"
           "namespace qlcs_engine {\n"
           "namespace detect {\n\n"
           "struct CompiledCells {\n"
           "    const uint16_t *single; // null: no table compiled in\n"
           "    const uint16_t *pairs;\n"
           "    const uint16_t *triples;\n"
           "};\n");
    std::string index;
    for (size_t s = 0; s < kSetCount; ++s) {
        const SetInfo &info = InfoOf(SetId(s));
        if (info.pluginName == nullptr) {
            index += "    {nullptr, nullptr, nullptr},\n";
            continue;
        }
        const CellTable table = CellTable::Build(plugin.functions(), plugin.DefaultBaseDir(), SetId(s));
        if (!table.ok()) {
            fprintf(stderr, "detect_cell_dump: %s\n", table.error().c_str());
            return 1;
        }
        const std::string n = std::to_string(s);
        printf("\n// %s\n", info.shown);
        uint16_t single[128];
        for (unsigned b = 0; b < 128; ++b) {
            const uint8_t byte = uint8_t(0x80 + b);
            single[b] = uint16_t(table.Lookup(&byte, 1));
        }
        PrintArray(("kSingle" + n).c_str(), single, 128);
        std::string entry = "    {kSingle" + n;
        if (table.pairs() != nullptr) {
            PrintArray(("kPairs" + n).c_str(), table.pairs(), CellTable::kPairCount);
            entry += ", kPairs" + n;
        } else {
            entry += ", nullptr";
        }
        if (table.triples() != nullptr) {
            PrintArray(("kTriples" + n).c_str(), table.triples(), CellTable::kTripleCount);
            entry += ", kTriples" + n;
        } else {
            entry += ", nullptr";
        }
        index += entry + "},\n";
    }
    printf("\n// By SetId.\ninline constexpr CompiledCells kCompiledCells[] = {\n%s};\n\n"
           "} // namespace detect\n"
           "} // namespace qlcs_engine\n\n"
           "#endif // QLCS_ENGINE_DETECT_COMPILED_CELLS_H\n",
           index.c_str());
    return 0;
}
