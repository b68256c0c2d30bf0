/*
 * Checks both directions of the exchange between a User record and the fields a BBS holds.
 * seedfrom copies the BBS's answers into the record before a run; changedfields later compares the
 * record before and after, and picks what to hand back, which describechanges prints as old and
 * new values. An unset optional in BbsFields means the BBS has no such field, while an empty text,
 * a zero date or a zero sex means the field exists without an answer.
 */
#include "field.h"
#include "hostbbs.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace host;

namespace {

User blank() {
    User u;
    std::memset(&u, 0, sizeof u);
    return u;
}

} // namespace

TEST(HostBbsFields, SeedingTakesWhatTheBbsHoldsAndKeepsTheDoorsAnswersElse) {
    User u = blank();
    text::putfield(u.address, "Kerkweg 1");
    text::putfield(u.city, "Utrecht");
    u.level = 10;
    u.sex = 2;
    BbsFields theirs;
    theirs.level = 30;
    theirs.address = "Dorpsstraat 9"; // the BBS's answer wins
    theirs.city = "";                 // held empty: the door's answer stays
    theirs.zipcode = "1234 AB";       // the door had none
    theirs.birthdate = Date{0, 0, 0}; // no date in the BBS
    theirs.sex = 0;
    seedfrom(u, theirs);
    EXPECT_EQ(u.level, 30);
    EXPECT_EQ(text::fieldtext(u.address), "Dorpsstraat 9");
    EXPECT_EQ(text::fieldtext(u.city), "Utrecht");
    EXPECT_EQ(text::fieldtext(u.zipcode), "1234 AB");
    EXPECT_EQ(text::fieldtext(u.country), "");
    EXPECT_EQ(u.birthdate.day, 0);
    EXPECT_EQ(u.sex, 2);
}

TEST(HostBbsFields, SeedingCutsATextToTheDoorsField) {
    User u = blank();
    BbsFields theirs;
    theirs.voicephone = std::string(200, '5');
    seedfrom(u, theirs);
    // One byte of the array is left for the terminating NUL, so the 200 digits come out as sizeof
    // - 1.
    EXPECT_EQ(text::fieldtext(u.voicephone), std::string(sizeof u.voicephone - 1, '5'));
}

TEST(HostBbsFields, OnlyTheFieldsTheBbsHasAndTheRunChangedGoBack) {
    User before = blank();
    before.level = 10;
    text::putfield(before.city, "Utrecht");
    User after = before;
    after.level = 20;
    text::putfield(after.city, "Zwolle");
    text::putfield(after.country, "Netherlands"); // the BBS has no country
    after.birthdate = Date{3, 4, 85};
    after.sex = 1; // nor a sex field
    BbsFields theirs;
    theirs.level = 10;
    theirs.city = "Utrecht";
    theirs.address = "";
    theirs.birthdate = Date{0, 0, 0};

    // Country and sex differ between the two records but stay out, since theirs leaves them unset;
    // address is held but did not change.
    const BbsFields changed = changedfields(before, after, theirs);
    EXPECT_EQ(changed.level, std::optional<std::uint16_t>(20));
    EXPECT_EQ(changed.city, std::optional<std::string>("Zwolle"));
    EXPECT_FALSE(changed.address);
    EXPECT_FALSE(changed.country);
    EXPECT_FALSE(changed.sex);
    ASSERT_TRUE(changed.birthdate);
    EXPECT_EQ(changed.birthdate->day, 3);
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(describechanges(theirs, changed),
              "level 10 -> 20, city \"Utrecht\" -> \"Zwolle\", birth date 00-00-00 -> 03-04-85");

    EXPECT_TRUE(changedfields(before, before, theirs).empty());
}
