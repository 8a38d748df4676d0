// The game history object as constructed.
#include <gtest/gtest.h>

#include "engine/MoveList.h"

namespace {

TEST(MoveList, ConstructedEmptyWith1024SlotsOfEachKind) {
    MoveList history;
    EXPECT_EQ(history.capacity, 1024u);
    EXPECT_EQ(history.length, 0u);
    for (u32 i = 0; i < history.capacity; ++i) {
        ASSERT_TRUE(history.moveTexts[i].empty()) << i;
        ASSERT_TRUE(history.depthTexts[i].empty()) << i;
        history.keys[i] = i;  // every slot is writable (the sanitizer build checks the bounds)
    }
    history.moveTexts[1023] = "e7e8q";
    EXPECT_EQ(history.keys[1023], 1023u);
    // The process-wide history starts the same way.
    EXPECT_EQ(moveList.capacity, 1024u);
}

}  // namespace
