// qlconv -f auto after an ASCII start: the watch over the later blocks of
// an input that may name its source on the way.
#ifndef QLCONV_AUTO_WATCH_H
#define QLCONV_AUTO_WATCH_H

#include "detect.h"
#include "output.h"
#include "stream.h"

#include <qlcs/engine.hpp>

#include <functional>
#include <memory>
#include <string>

namespace qlconv {

// Opens a converter from the named source into the run's target.
using AutoOpener = std::function<bool(const std::string &source, qlcs_engine::Converter *opened, std::string *error)>;

// The watch of an input named `name` whose first block is ASCII, read as
// UTF-8 by `converter` into `output`. `open` gives the converter of a
// source that takes over from there; where the target cannot take a change
// of source on the way (`switchable` false), the run stops there instead.
std::unique_ptr<BlockWatch> MakeAutoWatch(DetectFn detect, const std::string &name, qlcs_engine::Converter *converter,
                                          Output *output, AutoOpener open, bool switchable,
                                          qlcs_engine::LineEnd lineEnd);

} // namespace qlconv

#endif // QLCONV_AUTO_WATCH_H
