// The generated users.dat of large-base tests and benchmarks: grown from
// what is there, caller i at record i, every phone its own.
#include "generatedusers.h"

#include "field.h"
#include "tempdir.h"
#include "testsession.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace host;

TEST(GeneratedUsers, GrowsTheFileFromWhatIsThereWithCallerIAtRecordI) {
    TempDir t;
    User first = makeuser("Sysop");
    t.write("users.dat", std::string(reinterpret_cast<const char*>(&first), sizeof first));
    ASSERT_TRUE(growusers(t.path("users.dat"), 5000)); // more than one write
    ASSERT_TRUE(growusers(t.path("users.dat"), 5003));
    ASSERT_TRUE(growusers(t.path("users.dat"), 10)); // already larger: nothing
    const std::string raw = t.read("users.dat");
    ASSERT_EQ(raw.size(), 5003 * sizeof(User));
    std::set<std::string> phones;
    for (std::uint32_t i = 0; i < 5003; ++i) {
        User u;
        std::memcpy(&u, raw.data() + std::size_t{i} * sizeof(User), sizeof u);
        if (i == 0) {
            EXPECT_STREQ(u.name, "Sysop");
            continue;
        }
        const User want = generatedcaller(i);
        ASSERT_EQ(std::memcmp(&u, &want, sizeof u), 0) << "record " << i;
        phones.insert(std::string(text::fieldtext(u.voicephone)));
    }
    EXPECT_EQ(phones.size(), 5002u);
    EXPECT_STREQ(generatedcaller(7).name, "Caller 7");
    EXPECT_STREQ(generatedcaller(7).voicephone, "555-1000007");
}

TEST(GeneratedUsers, ATornOrMissingFileIsNotGrown) {
    TempDir t;
    t.write("users.dat", std::string(100, 'x'));
    EXPECT_FALSE(growusers(t.path("users.dat"), 3));
    EXPECT_EQ(t.read("users.dat").size(), 100u);
    EXPECT_FALSE(growusers(t.path("missing.dat"), 3));
}
