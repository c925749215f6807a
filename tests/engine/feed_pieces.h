// What the engine's tests of whole sets share: the build tree's plug-in,
// options with a policy, a conversion fed in pieces into rooms of given
// sizes, and a code point written as UTF-8.
#ifndef QLCS_TESTS_ENGINE_FEED_PIECES_H
#define QLCS_TESTS_ENGINE_FEED_PIECES_H

#include <qlcs/engine.hpp>

#include "engine/shared_plugin.h"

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

inline std::string Utf8(uint32_t c)
{
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

#endif
