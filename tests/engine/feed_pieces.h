// What the engine's tests of whole sets share: the build tree's plug-in,
// options with a policy, a conversion fed in pieces into rooms of given
// sizes, and (support/utf8.h) a code point written as UTF-8.
#ifndef QLCS_TESTS_ENGINE_FEED_PIECES_H
#define QLCS_TESTS_ENGINE_FEED_PIECES_H

#include <qlcs/engine.hpp>

#include "engine/shared_plugin.h"
#include "support/utf8.h"

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <string>
#include <vector>

inline qlcs_engine::Options With(qlcs_engine::Policy policy)
{
    qlcs_engine::Options options;
    options.policy = policy;
    return options;
}

// Converts `input` in pieces of `piece` bytes into rooms of `room` bytes,
// from a reset converter; false on a fault or failure (the output then
// holds the text before it, and the converter its fault).
inline bool Pieces(qlcs_engine::Converter &converter, const std::string &input, size_t piece, size_t room,
                   std::string *output)
{
    converter.Reset();
    output->clear();
    std::vector<char> buffer(room);
    size_t at = 0;
    for (;;) {
        const size_t n = std::min(piece, input.size() - at);
        const bool last = at + n == input.size();
        size_t taken = 0;
        qlcs_engine::Result result;
        do {
            result = converter.Feed(input.data() + at + taken, n - taken, buffer.data(), room, last);
            taken += result.consumed;
            output->append(buffer.data(), result.written);
        } while (result.status == qlcs_engine::Status::OutputFull);
        if (result.status != qlcs_engine::Status::InputEmpty) {
            return false;
        }
        at += n;
        if (last) {
            return true;
        }
    }
}

#endif
