// Copies between record members and entry fields never pass a member's width.
#include "recordfield.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using orvcfg::member;
using orvcfg::membertext;
using orvcfg::storetext;

// A member with a guard byte behind it, as the record lays its fields out.
struct Guarded {
    char field[6];
    char guard;
};

struct StoreCase {
    const char* before; // what the member held (up to 6 bytes)
    const char* text;
    const char* after; // the 6 bytes afterwards
};

class StoreTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(StoreTest, StoresAtMostWidthMinusOneCharactersAndTheTerminator) {
    const StoreCase& c = GetParam();
    Guarded g{};
    std::memcpy(g.field, c.before, 6);
    g.guard = 'G';
    storetext(member(g.field), c.text);
    EXPECT_EQ(std::string(g.field, 6), std::string(c.after, 6));
    EXPECT_EQ(g.guard, 'G');
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StoreTest,
    ::testing::Values(StoreCase{"\0\0\0\0\0\0", "abc", "abc\0\0\0"},
                      StoreCase{"zzzzz\0", "ab", "ab\0zz\0"}, // what follows the end stays
                      StoreCase{"zzzzz\0", "", "\0zzzz\0"},
                      StoreCase{"\0\0\0\0\0\0", "abcde", "abcde\0"},
                      StoreCase{"\0\0\0\0\0\0", "abcdef", "abcde\0"}, // one too many: cut
                      StoreCase{"\0\0\0\0\0\0", "abcdefghij", "abcde\0"}));

TEST(MemberText, StopsAtTheTerminatorOrTheWidth) {
    Guarded g{};
    std::memcpy(g.field, "ab\0cd", 6);
    g.guard = 'G';
    EXPECT_EQ(membertext(member(g.field)), "ab");
    std::memcpy(g.field, "abcdef", 6); // no terminator inside the width
    EXPECT_EQ(membertext(member(g.field)), "abcdef");
}

TEST(Flags, CheckedExactlyOnY) {
    EXPECT_TRUE(orvcfg::flagchecked('Y'));
    for (char c : {'N', 'y', '\0', ' ', 'J'})
        EXPECT_FALSE(orvcfg::flagchecked(c)) << int(c);
    EXPECT_EQ(orvcfg::flagbyte(true), 'Y');
    EXPECT_EQ(orvcfg::flagbyte(false), 'N');
}

} // namespace
