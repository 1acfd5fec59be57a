// The tokenizer before any split has begun (a program of its own, so that no
// earlier split is in progress).
#include <gtest/gtest.h>

#include "mjonot.h"

namespace {

TEST(PalanenStart, ContinuingBeforeAnySplitGivesNull) {
    int16_t left = 5;
    EXPECT_EQ(palanen(nullptr, ",", &left), nullptr);
    EXPECT_EQ(left, -1);
}

}  // namespace
