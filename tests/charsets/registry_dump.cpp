// Prints the registry's names for charsets/iconv_names.py: "set" and each
// set's public names (its first name first), "icu" and its ICU converter,
// "plugin" and each plug-in name.
#include "charsets/registry.h"

#include <stdio.h>

int main()
{
    for (const qlcs_charsets::CharSet &set : qlcs_charsets::kCharSets) {
        for (const char *name : set.pluginNames) {
            if (name != nullptr) {
                printf("plugin\t%s\n", name);
            }
        }
        if (set.names[0] == nullptr) {
            continue;
        }
        printf("set");
        for (const char *name : set.names) {
            if (name != nullptr) {
                printf("\t%s", name);
            }
        }
        for (const char *name : set.supersetNames) {
            if (name != nullptr) {
                printf("\t%s", name);
            }
        }
        printf("\n");
        if (set.icuName != nullptr) {
            printf("icu\t%s\n", set.icuName);
        }
    }
    return 0;
}
