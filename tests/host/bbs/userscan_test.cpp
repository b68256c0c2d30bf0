// The caller's scan of users.dat: the phones it keeps are the file's,
// byte for byte, and it finds and stops as findcaller needs.
#include "userscan.h"

#include "field.h"
#include "generatedusers.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace host;

namespace {

struct UserScanTest : ::testing::Test {
    TempDir tmp;
    std::string file = tmp.path("users.dat");
    UserBase users;
    void SetUp() override {
        ASSERT_TRUE(UserBase::create(file));
        ASSERT_TRUE(users.open(file));
    }
    void add(const std::vector<std::string>& names) {
        for (const std::string& n : names)
            ASSERT_GE(users.append(makeuser(n)), 0);
    }
};

std::string phoneof(const UserScan& p, std::uint32_t i) {
    return std::string(p.voicephone(i).data(), UserScan::phonesize);
}

} // namespace

TEST_F(UserScanTest, KeepsEveryRecordsPhoneFieldAsTheFileHoldsIt) {
    // More than two of the reader's chunks, and odd fields among them.
    const std::uint32_t n = UserBase::chunkrecords * 2 + 7;
    ASSERT_TRUE(growusers(file, n));
    User damaged = makeuser("Damaged");
    std::memset(damaged.voicephone, '7', sizeof damaged.voicephone); // no terminator
    std::memset(damaged.dataphone, '7', 4);
    ASSERT_TRUE(users.write(5, damaged));
    User afterend = makeuser("After End");
    std::memset(afterend.voicephone, 'x', sizeof afterend.voicephone);
    text::putfield(afterend.voicephone, "123"); // "123\0xxx...": bytes after the text
    ASSERT_TRUE(users.write(UserBase::chunkrecords, afterend));
    ASSERT_TRUE(users.write(n - 1, makeuser("No Phone")));
    {
        // A torn record after the last whole one is no record.
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << std::string(300, '9');
    }

    UserScan p;
    p.run(users, "Nobody", "Nobody Else");
    EXPECT_EQ(p.primary(), -1);
    EXPECT_EQ(p.secondary(), -1);
    ASSERT_EQ(p.count(), n);
    const std::string raw = tmp.read("users.dat");
    for (std::uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(phoneof(p, i),
                  raw.substr(std::size_t{i} * sizeof(User) + offsetof(User, voicephone),
                             UserScan::phonesize))
            << "record " << i;
    EXPECT_EQ(phoneof(p, 5), std::string(16, '7'));
    EXPECT_EQ(phoneof(p, 1), std::string("555-1000001", 11) + std::string(5, '\0'));
    EXPECT_EQ(phoneof(p, n - 1), std::string(16, '\0'));
}

TEST_F(UserScanTest, FindsTheFirstOfEachNameAndStopsAfterThePrimary) {
    add({"Sysop", "Jane Doe", "JD", "", "Jane Doe", "Bert"});
    struct Case {
        const char *primary, *secondary;
        std::int64_t wantprimary, wantsecondary;
        std::uint32_t read;
    } cases[] = {
        {"jane doe", "JD", 1, -1, 2},     // found at 1: JD after it is never read
        {"JD", "JANE DOE", 2, 1, 3},      // the alias before the real name is noted
        {"Nobody", "jd", -1, 2, 6},       // only the alias: to the end
        {"Nobody", "", -1, -1, 6},        // an empty name names none, not record 3
        {"", "Bert", -1, 5, 6},           // nor as the primary
        {"Jane", "Jane Doe ", -1, -1, 6}, // whole names only
    };
    for (const auto& c : cases) {
        UserScan p;
        p.run(users, c.primary, c.secondary);
        EXPECT_EQ(p.primary(), c.wantprimary) << c.primary;
        EXPECT_EQ(p.secondary(), c.wantsecondary) << c.primary << " / " << c.secondary;
        EXPECT_EQ(p.count(), c.read) << c.primary;
    }
}

TEST_F(UserScanTest, ARunForgetsTheLastAndKeepTakesTheNextRecord) {
    ASSERT_TRUE(growusers(file, 3));
    UserScan p;
    p.run(users, "Caller 1");
    EXPECT_EQ(p.primary(), 1);
    EXPECT_EQ(p.count(), 2u);
    p.run(users, "Nobody");
    EXPECT_EQ(p.primary(), -1);
    ASSERT_EQ(p.count(), 3u);
    User later = makeuser("Later");
    text::setfield(later.voicephone, "030-999");
    p.keep(later);
    ASSERT_EQ(p.count(), 4u);
    EXPECT_EQ(phoneof(p, 3), std::string("030-999", 7) + std::string(9, '\0'));
    EXPECT_EQ(phoneof(p, 2).substr(0, 12), std::string("555-1000002", 12));
}

TEST_F(UserScanTest, PhonesAreKeptOnlyForTheRecordsTheDoorCounts) {
    // A sparse base past the door's 16-bit count, one named record at the end.
    constexpr std::uint32_t records = 70000;
    std::filesystem::resize_file(file, std::uint64_t{records} * sizeof(User));
    User first = makeuser("First");
    text::setfield(first.voicephone, "030-1");
    ASSERT_TRUE(users.write(0, first));
    User edge = makeuser("Edge");
    text::setfield(edge.voicephone, "030-65534");
    ASSERT_TRUE(users.write(UserScan::phonelimit - 1, edge));
    UserScan p;
    p.run(users, "Nobody");
    EXPECT_EQ(p.count(), records);
    EXPECT_EQ(p.phones(), UserScan::phonelimit);
    EXPECT_EQ(phoneof(p, 0).substr(0, 5), "030-1");
    EXPECT_EQ(phoneof(p, UserScan::phonelimit - 1).substr(0, 9), "030-65534");
    // A record added after the pass is counted; its phone is past the limit.
    p.keep(makeuser("Later"));
    EXPECT_EQ(p.count(), records + 1);
    EXPECT_EQ(p.phones(), UserScan::phonelimit);
}
