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

// Told the source that took over, once `converter` reads it.
using AutoSwitched = std::function<void(const std::string &source)>;

// The watch of an input named `name` whose first block is ASCII, read as
// UTF-8 by `converter` into `output`. A source that takes over from there
// is switched to in `converter` itself (and `switched` told); where the
// engine cannot switch to it, the run stops there instead.
std::unique_ptr<BlockWatch> MakeAutoWatch(DetectFn detect, const std::string &name, qlcs_engine::Converter *converter,
                                          Output *output, AutoSwitched switched);

} // namespace qlconv

#endif // QLCONV_AUTO_WATCH_H
