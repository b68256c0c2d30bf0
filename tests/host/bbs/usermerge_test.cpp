// Merging a run's changes of a user record into the record as it stands in
// the user base: field by field, flags bit by bit, unnamed bytes byte by
// byte; and two nodes saving one caller's record.
#include "usermerge.h"

#include "callerrecord.h"
#include "field.h"
#include "tempdir.h"
#include "testsession.h"
#include "userbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace host;

namespace {

// The first byte where two records differ, for a readable failure.
std::string firstdifference(const User& a, const User& b) {
    const auto* pa = reinterpret_cast<const unsigned char*>(&a);
    const auto* pb = reinterpret_cast<const unsigned char*>(&b);
    for (std::size_t i = 0; i < sizeof(User); ++i)
        if (pa[i] != pb[i])
            return "first difference at offset " + std::to_string(i) + ": " +
                   std::to_string(pa[i]) + " against " + std::to_string(pb[i]);
    return "no difference";
}

bool same(const User& a, const User& b) {
    return std::memcmp(&a, &b, sizeof(User)) == 0;
}

unsigned char& byteat(User& u, std::size_t offset) {
    return reinterpret_cast<unsigned char*>(&u)[offset];
}

// The record both copies start from.
User start() {
    User u = makeuser("Jan Jansen");
    text::setfield(u.password, "Secret1");
    u.level = 0x0100;
    text::setfield(u.city, "Utrecht");
    u.birthdate = Date{7, 3, 68};
    u.sex = 1;
    u.timescalled = 4;
    u.timeused = 0x00000100;
    u.flags = userflag_ansi | 0x0001;
    u.lastcalldate = Date{1, 2, 26};
    u.reserved5[0] = 0x10;
    u.reserved5[1] = 0x20;
    u.reserved5[2] = 0x30;
    return u;
}

// One kind of field: the change this run makes, the change another
// program makes meanwhile, and the record when both made theirs.
struct Kind {
    const char* name;
    std::function<void(User&)> mine, other, both;
};

const std::vector<Kind>& kinds() {
    static const std::vector<Kind> k = {
        // A text is written whole: never "Jan Jensma" from two changes.
        {"text", [](User& u) { text::setfield(u.name, "Jan Jensen"); },
         [](User& u) { text::setfield(u.name, "Jan Jansma"); },
         [](User& u) { text::setfield(u.name, "Jan Jensen"); }},
        // A shorter text leaves no bytes of the other's longer one behind.
        {"shorter text", [](User& u) { text::setfield(u.password, "New"); },
         [](User& u) { text::setfield(u.password, "Secret1234"); },
         [](User& u) { text::setfield(u.password, "New"); }},
        // 16 bits: this run changes the low byte, the other the high one.
        {"level", [](User& u) { u.level = 0x0101; }, [](User& u) { u.level = 0x0200; },
         [](User& u) { u.level = 0x0101; }},
        {"byte", [](User& u) { u.sex = 2; }, [](User& u) { u.sex = 0; },
         [](User& u) { u.sex = 2; }},
        // A date is one value: the day of one and the month of the other
        // would make a date nobody gave.
        {"date",
         [](User& u) {
             u.birthdate = Date{8, 3, 68};
         },
         [](User& u) {
             u.birthdate = Date{7, 4, 68};
         },
         [](User& u) {
             u.birthdate = Date{8, 3, 68};
         }},
        {"another date",
         [](User& u) {
             u.lastcalldate = Date{22, 2, 26};
         },
         [](User& u) {
             u.lastcalldate = Date{1, 3, 26};
         },
         [](User& u) {
             u.lastcalldate = Date{22, 2, 26};
         }},
        {"32-bit counter", [](User& u) { u.timescalled = 5; },
         [](User& u) { u.timescalled = 0x00010004; }, [](User& u) { u.timescalled = 5; }},
        {"another 32-bit counter", [](User& u) { u.timeused = 0x00000101; },
         [](User& u) { u.timeused = 0x01000100; }, [](User& u) { u.timeused = 0x00000101; }},
        // Flags: each side's bits, set or cleared, survive the other's.
        {"flags", [](User& u) { u.flags = (u.flags | userflag_door) & ~0x0001u; },
         [](User& u) { u.flags = (u.flags | 0x2000u) & ~userflag_ansi; },
         [](User& u) { u.flags = userflag_door | 0x2000u; }},
        // Both change one bit the same way, and each another of its own.
        {"flags, one bit by both", [](User& u) { u.flags |= 0x80000000u | 0x0100u; },
         [](User& u) { u.flags |= 0x80000000u | 0x0200u; },
         [](User& u) { u.flags |= 0x80000000u | 0x0100u | 0x0200u; }},
        // Unnamed bytes: each side's bytes survive; a byte both changed
        // is this run's.
        {"unnamed bytes",
         [](User& u) {
             u.reserved5[0] = 0x11;
             u.reserved5[2] = 0x33;
         },
         [](User& u) {
             u.reserved5[1] = 0x22;
             u.reserved5[2] = 0x44;
         },
         [](User& u) {
             u.reserved5[0] = 0x11;
             u.reserved5[1] = 0x22;
             u.reserved5[2] = 0x33;
         }},
        // The first and the last bytes of the record.
        {"unnamed bytes at the ends", [](User& u) { u.reserved7[sizeof u.reserved7 - 1] = 0x7f; },
         [](User& u) { u.reserved0[0] = 0x01; },
         [](User& u) {
             u.reserved7[sizeof u.reserved7 - 1] = 0x7f;
             u.reserved0[0] = 0x01;
         }},
    };
    return k;
}

TEST(UserMerge, EveryKindOfFieldChangedByEitherBothOrNeither) {
    enum Who { mineonly, otheronly, both, neither };
    const char* whoname[] = {"changed by this run only", "changed by the other only",
                             "changed by both", "changed by neither"};
    for (const Kind& k : kinds()) {
        // The kind changes what it says it changes, and the two sides
        // change it differently.
        User m = start(), o = start();
        k.mine(m);
        k.other(o);
        ASSERT_FALSE(same(m, start())) << k.name;
        ASSERT_FALSE(same(o, start())) << k.name;
        ASSERT_FALSE(same(m, o)) << k.name;
        for (Who who : {mineonly, otheronly, both, neither}) {
            SCOPED_TRACE(std::string(k.name) + ", " + whoname[who]);
            const User base = start();
            User mine = base, current = base, want = base;
            if (who == mineonly || who == both) k.mine(mine);
            if (who == otheronly || who == both) k.other(current);
            if (who == mineonly) k.mine(want);
            if (who == otheronly) k.other(want);
            if (who == both) k.both(want);
            // The other program also changed a field this run left alone.
            current.kbuploaded = want.kbuploaded = 777;

            mergeuser(current, base, mine);
            EXPECT_TRUE(same(current, want)) << firstdifference(current, want);
            EXPECT_EQ(userchanged(base, mine), who == mineonly || who == both);
        }
    }
}

TEST(UserMerge, TheCallersFieldsChangedAreNamedInTheLogsOrder) {
    User a{}, b{};
    // Backwards from the record's order: the names still come in the log's.
    b.sex = 1;
    text::setfield(b.dataphone, "030-1234567");
    text::setfield(b.voicephone, "030-7654321");
    b.birthdate = Date{1, 2, 70};
    text::setfield(b.bbsdetails, "The Board");
    text::setfield(b.extraanswers, "x");
    text::setfield(b.zipcode, "1234AB");
    text::setfield(b.address, "Dorpsstraat 12");
    text::setfield(b.city, "Utrecht");
    text::setfield(b.country, "Netherlands");
    text::setfield(b.password, "secret");
    // Neither the name, the level nor the host's counters are the caller's answers.
    text::setfield(b.name, "Jan Jansen");
    b.level = 10;
    b.timescalled = 3;
    b.dateformat = 2;
    EXPECT_EQ(callerfieldschanged(a, b),
              (std::vector<std::string>{"birth date", "address", "zip code", "city", "country",
                                        "password", "voice phone", "data phone", "BBS", "sex",
                                        "extra answers"}));
    EXPECT_TRUE(callerfieldschanged(b, b).empty());
}

TEST(UserMerge, NoByteOfTheRecordIsLeftOut) {
    // A change of any one byte reaches the record; a byte this run did not
    // change keeps what the other wrote.
    const User base{};
    for (std::size_t i = 0; i < sizeof(User); ++i) {
        User mine = base;
        byteat(mine, i) = 0x5A;
        User current = base;
        mergeuser(current, base, mine);
        ASSERT_TRUE(same(current, mine)) << "byte " << i << ": " << firstdifference(current, mine);
        ASSERT_TRUE(userchanged(base, mine)) << "byte " << i;
    }
    User other;
    std::memset(&other, 0xA5, sizeof other);
    User current = other;
    mergeuser(current, base, base);
    EXPECT_TRUE(same(current, other)) << firstdifference(current, other);
}

class TwoNodes : public ::testing::Test {
  protected:
    TempDir t;
    // Each node has the user base open on its own, as two processes would.
    UserBase node1, node2;
    User first;

    void SetUp() override {
        ASSERT_TRUE(UserBase::create(t.path("users.dat")));
        ASSERT_TRUE(node1.open(t.path("users.dat")));
        ASSERT_TRUE(node2.open(t.path("users.dat")));
        ASSERT_EQ(node1.append(makeuser("Sysop")), 0);
        first = start();
        ASSERT_EQ(node1.append(first), 1);
    }
    User stored() {
        User u{};
        EXPECT_TRUE(node1.read(1, u));
        return u;
    }
};

TEST_F(TwoNodes, NeitherNodesChangeIsLost) {
    CallerRecord a(node1, 1, first), b(node2, 1, first);
    User mine1 = first, mine2 = first;
    mine1.level = 10;
    text::setfield(mine1.address, "Dorpsstraat 12");
    mine1.flags |= userflag_door;
    mine2.timescalled = 5;
    text::setfield(mine2.password, "Other1");
    mine2.flags |= 0x2000u;
    mine2.reserved5[3] = 0x99;

    std::string error;
    ASSERT_TRUE(a.save(mine1, &error)) << error;
    ASSERT_TRUE(b.save(mine2, &error)) << error;
    User want = first;
    want.level = 10;
    text::setfield(want.address, "Dorpsstraat 12");
    want.timescalled = 5;
    text::setfield(want.password, "Other1");
    want.flags |= userflag_door | 0x2000u;
    want.reserved5[3] = 0x99;
    User got = stored();
    EXPECT_TRUE(same(got, want)) << firstdifference(got, want);

    // A later save of node 1 writes only what it changed since its own last
    // save: node 2's password and count stay.
    text::setfield(mine1.city, "Amersfoort");
    ASSERT_TRUE(a.save(mine1, &error)) << error;
    text::setfield(want.city, "Amersfoort");
    got = stored();
    EXPECT_TRUE(same(got, want)) << firstdifference(got, want);

    // A field both change: the later write wins.
    mine1.level = 20;
    mine2.level = 30;
    ASSERT_TRUE(a.save(mine1, &error)) << error;
    ASSERT_TRUE(b.save(mine2, &error)) << error;
    EXPECT_EQ(stored().level, 30);
    EXPECT_STREQ(stored().city, "Amersfoort");

    // Saving again without a change writes nothing back over the others.
    ASSERT_TRUE(a.save(mine1, &error)) << error;
    EXPECT_EQ(stored().level, 30);
    // And the neighbouring record is untouched.
    User sysop{};
    ASSERT_TRUE(node2.read(0, sysop));
    EXPECT_TRUE(same(sysop, makeuser("Sysop")));
}

TEST_F(TwoNodes, ASaveThatFailsKeepsItsStartSoTheNextOneStillWritesTheChange) {
    CallerRecord a(node1, 1, first);
    User mine = first;
    mine.level = 10;
    node1.close();
    std::string error;
    EXPECT_FALSE(a.save(mine, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(same(a.base(), first));
    ASSERT_TRUE(node1.open(t.path("users.dat")));
    ASSERT_TRUE(a.save(mine, &error)) << error;
    EXPECT_EQ(stored().level, 10);
    EXPECT_TRUE(same(a.base(), mine));
}

} // namespace
