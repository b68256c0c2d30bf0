#include "dropseed.h"

#include "casetable.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace host;

TEST(DropSeed, ALevelNoRecordHoldsIsIgnored) {
    // The drop file's level and what the door keeps of it; nullopt: none,
    // and the record keeps its own.
    const TestCase<long, std::optional<std::uint16_t>> cases[] = {
        {0, 0},
        {30, 30},
        {65535, 65535},
        {65536, std::nullopt},
        {70000, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases) {
        DropFile drop;
        drop.level = c.input;
        EXPECT_EQ(droplevel(drop), c.expected) << c.input;
        User u;
        std::memset(&u, 0, sizeof u);
        u.level = 12;
        seedfromdrop(drop, u);
        EXPECT_EQ(u.level, c.expected.value_or(12)) << c.input;
    }
}
