// Which FEN and EPD texts the front end accepts before reading them.
#include <gtest/gtest.h>

#include <string>

#include "engine/Position.h"

namespace {

// One text and the verdict it must get. The reason is compared word for word with what the
// validator writes, so rewording a message there means changing the rows here too.
struct ValidatorCase {
    const char* fen;
    const char* reason;  // nullptr: accepted
};

// The rows also pin which fault is reported when a text has several. Missing fields come before
// placement: the row starting with a blank has an empty placement, yet it reports the castling
// field. A missing white king is named before a missing black one. A doubled blank counts as an
// empty field, so two blanks after the placement give a missing side to move. Ranks are counted
// one by one: 3pP covers 3 + 1 + 1 = 5 squares and refuses rank 5.
TEST(FenValidator, AcceptsAndRefusesByFieldsPlacementAndKings) {
    // clang-format off
    const ValidatorCase cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", nullptr},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -", nullptr},
        {"2rq1rk1/pp1b1p2/2n3p1/3pPPbp/3P2B1/BP6/P1N4P/R2Q1R1K w - h6 bm Bxh5; id 'x';", nullptr},
        {"8/8/p1p5/1p5p/1P5p/8/PPP2K1p/4R1rk w - - 0 32 bm Rf1; id 'zugzwang.004';", nullptr},
        {"4k3/8/8/8/8/8/8/4K2R w K", nullptr},            // no en-passant field: read as none
        {"11111111/8/8/8/8/8/8/4K2k w - -", nullptr},     // digits reaching exactly h1
        {"P3k3/8/8/8/8/8/8/4K2p b - -", nullptr},         // pawns on the back ranks stay immobile
        {"4k3/8/8/8/8/8/8/4K3 x Kq", nullptr},            // any side letter reads as white
        {"4k3/8/8/8/8/8/8/4K3 w KQkq e6", nullptr},       // rights and code are the reader's affair
        {" bm d6; id 'ZPTS.30';", "castling field missing"},
        {"4k3/8/8/8/8/8/8/4K3", "side to move missing"},
        {"4k3/8/8/8/8/8/8/4K3 ", "side to move missing"},
        {"4k3/8/8/8/8/8/8/4K3  w KQkq -", "side to move missing"},
        {"4k3/8/8/8/8/8/8/4K3 w", "castling field missing"},
        {"4k3/8/8/8/8/8/8/4K3 w ", "castling field missing"},
        {"4k3/8/8/8/8/8/8/4K3 w  KQkq -", "castling field missing"},
        {"4k3/8/8/8/8/8/8/4K3/8 w - -", "placement runs past h1"},
        {"4k3/8/8/8/8/8/8/4K3/p w - -", "placement runs past h1"},
        {"4k3/8/8/8/8/8/8/4K3/ w - -", "placement runs past h1"},   // a ninth, empty rank
        {"4k3/8/8/8/8/8/8/4K2R1 w - -", "rank 1 does not hold eight squares"},
        {"4k4/8/8/8/8/8/8/4K3 w - -", "rank 8 does not hold eight squares"},
        {"4k3/7/8/8/8/8/8/4K3 w - -", "rank 7 does not hold eight squares"},
        {"4k3/8/8/8/8/8/8/4K2 w - -", "rank 1 does not hold eight squares"},
        {"4k3/8/8/3pP/8/8/8/4K3 w - -", "rank 5 does not hold eight squares"},
        {"4k3//8/8/8/8/8/4K3 w - -", "rank 7 does not hold eight squares"},
        {"4k3/8/4K3 w - -", "placement has fewer than eight ranks"},
        {" w - -", "rank 8 does not hold eight squares"},
        {"4k3/9/8/8/8/8/8/4K3 w - -", "bad character in placement"},
        {"4k3/8/8/0/8/8/8/4K3 w - -", "bad character in placement"},
        {"4k3/8/8/8/8/8/8/4K2x w - -", "bad character in placement"},
        {"4k3/8/8/8/8/8/8/8 w - -", "white king missing"},
        {"8/8/8/8/8/8/8/4K3 b - -", "black king missing"},
        {"8/8/8/8/8/8/8/8 w - -", "white king missing"},
        {"K3k3/8/8/8/8/8/8/4K3 w - -", "more than one white king"},
        {"4k2k/8/8/8/8/8/8/4K3 w - -", "more than one black king"},
    };
    // clang-format on
    for (const ValidatorCase& c : cases) {
        SCOPED_TRACE(c.fen);
        // A marker text that no row expects as a reason. If it survives the call, the validator
        // left the caller's string alone, which is what an accepted text requires.
        std::string reason = "untouched";
        const bool accepted = Position::isWellFormedFen(c.fen, &reason);
        if (c.reason == nullptr) {
            EXPECT_TRUE(accepted) << reason;
            EXPECT_EQ(reason, "untouched");
        } else {
            EXPECT_FALSE(accepted);
            // The left side is a std::string, so this compares characters and not pointers.
            EXPECT_EQ(reason, c.reason);
        }
        // The reason argument may be left out. The verdict must not depend on it, for accepted and
        // refused texts alike.
        EXPECT_EQ(Position::isWellFormedFen(c.fen), accepted);  // no reason wanted
    }
}

}  // namespace
