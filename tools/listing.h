// qlconv: the -l table and the --describe dump.
#ifndef QLCONV_LISTING_H
#define QLCONV_LISTING_H

#include <qlcs/host.hpp>

#include <stdio.h>

#include <string>

namespace qlconv {

void ListCharSets(FILE *out);
void DescribePlugin(FILE *out, const qlcs_host::Plugin &plugin, const std::string &path);

} // namespace qlconv

#endif // QLCONV_LISTING_H
