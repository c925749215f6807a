// Writes engine/detect/compiled_cells.h: the cell table of every set that
// detection reads through the plug-in, as the plug-in's converters give it
// now, compiled into the engine so that detection builds nothing at run time.
// Run it again whenever the services' tables change (the test
// Detect.CompiledCellsAreTheConverters fails until then):
//
//     build/bench/detect_cell_dump > engine/detect/compiled_cells.h
#include "cell_table.h"

#include <qlcs/host.hpp>

#include <stdio.h>

#include <stdint.h>

#include <string>

using namespace qlcs_engine::detect;

int main()
{
    qlcs_host::Plugin plugin(QLCS_PLUGIN_PATH);
    if (!plugin.ok()) {
        fprintf(stderr, "detect_cell_dump: %s\n", plugin.error().c_str());
        return 1;
    }
    printf("// The cell tables of the sets detection reads through the plug-in, as the\n"
           "// plug-in's converters read every cell (CellTable::Serialize, in base 64). Written by\n"
           "// bench/detect's detect_cell_dump; do not edit.\n"
           "#ifndef QLCS_ENGINE_DETECT_COMPILED_CELLS_H\n"
           "#define QLCS_ENGINE_DETECT_COMPILED_CELLS_H\n\n"
           "#include <stddef.h>\n\n"
           "namespace qlcs_engine {\n"
           "namespace detect {\n\n"
           "struct CompiledCells {\n"
           "    const char *data;\n"
           "    size_t size;\n"
           "};\n");
    std::string index;
    for (size_t s = 0; s < kSetCount; ++s) {
        const SetInfo &info = InfoOf(SetId(s));
        if (info.pluginName == nullptr) {
            index += "    {nullptr, 0},\n";
            continue;
        }
        const CellTable table = CellTable::Build(plugin.functions(), plugin.DefaultBaseDir(), SetId(s));
        if (!table.ok()) {
            fprintf(stderr, "detect_cell_dump: %s\n", table.error().c_str());
            return 1;
        }
        // In base 64: a third of the size of escaped bytes.
        static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const std::string bytes = table.Serialize();
        std::string text;
        for (size_t i = 0; i < bytes.size(); i += 3) {
            uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
            group |= i + 1 < bytes.size() ? uint32_t(uint8_t(bytes[i + 1])) << 8 : 0;
            group |= i + 2 < bytes.size() ? uint32_t(uint8_t(bytes[i + 2])) : 0;
            text += digits[(group >> 18) & 63];
            text += digits[(group >> 12) & 63];
            text += i + 1 < bytes.size() ? digits[(group >> 6) & 63] : '=';
            text += i + 2 < bytes.size() ? digits[group & 63] : '=';
        }
        printf("\n// %s\ninline constexpr char kCells%zu[] =", info.shown, s);
        for (size_t i = 0; i < text.size(); i += 104) {
            printf("\n    \"%s\"", text.substr(i, 104).c_str());
        }
        printf(";\n");
        index += "    {kCells" + std::to_string(s) + ", sizeof kCells" + std::to_string(s) + " - 1},\n";
    }
    printf("\n// By SetId.\ninline constexpr CompiledCells kCompiledCells[] = {\n%s};\n\n"
           "} // namespace detect\n"
           "} // namespace qlcs_engine\n\n"
           "#endif // QLCS_ENGINE_DETECT_COMPILED_CELLS_H\n",
           index.c_str());
    return 0;
}
