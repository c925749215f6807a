// The walk's byte counting, which line numbers and replacement counts rest
// on, against a plain count: every length around its 8- and 16-byte steps
// and its 255-round sums.
#include "engine/char_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

TEST(CharWalk, CountByteCountsEveryLengthAndEveryByte)
{
    std::mt19937 random(7u);
    std::vector<uint8_t> data(5000);
    for (uint8_t &b : data) {
        b = uint8_t(random() % 4 == 0 ? '\n' : random());
    }
    for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(15), size_t(16), size_t(17), size_t(4079),
                     size_t(4080), size_t(4081), size_t(4999), size_t(5000)}) {
        for (int byte : {int('\n'), int('?'), 0x00, 0xFF, 0x80}) {
            const size_t expected = size_t(std::count(data.begin(), data.begin() + long(n), uint8_t(byte)));
            EXPECT_EQ(qlcs_engine::CountByte(data.data(), n, uint8_t(byte)), expected) << n << " " << byte;
        }
    }
    const std::vector<uint8_t> same(4096 * 3 + 5, '?'); // every lane full in every round
    EXPECT_EQ(qlcs_engine::CountByte(same.data(), same.size(), '?'), same.size());
}

} // namespace
