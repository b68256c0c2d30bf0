// The door's work state: its start values, the reset every run begins with,
// the room of the joined fields, and the early exit.
#include "doorfixture.h"

#include <cstring>
#include <string>

using namespace door;

namespace {

bool startvalues() {
    const Answers empty{};
    bool ok = std::memcmp(&answers, &empty, sizeof answers) == 0;
    for (fieldstate f : {need_birthdate, need_address, need_password, need_zipcode, need_city,
                         need_country, need_voicephone, need_bbsinfo, need_extra, need_sex})
        ok = ok && f == present;
    return ok && record_complete == 1 && phone_unique == 1 && has_bbs == 0 && mode_untouched == 1;
}

// ctest runs every test in a process of its own, so this one sees the state
// as the door is loaded.
TEST(WorkState, StartValuesWhenLoaded) {
    EXPECT_TRUE(startvalues());
}

TEST(WorkState, ResetRestoresEveryStartValue) {
    std::memset(&answers, 'x', sizeof answers);
    for (fieldstate* f : {&need_birthdate, &need_address, &need_password, &need_zipcode, &need_city,
                          &need_country, &need_voicephone, &need_bbsinfo, &need_extra, &need_sex})
        *f = answered;
    record_complete = phone_unique = mode_untouched = 0;
    has_bbs = 1;
    ASSERT_FALSE(startvalues());
    resetworkstate();
    EXPECT_TRUE(startvalues());
}

TEST(WorkState, JoinedFieldsHaveRoomForTheirLongestJoin) {
    const std::string thirty(30, 'a');
    const std::string bbs = thirty + " | " + thirty + " | " + thirty;
    const std::string extras = thirty + " | " + thirty;
    EXPECT_EQ(bbs.size(), 96u);
    EXPECT_EQ(extras.size(), 63u);
    EXPECT_GT(sizeof answers.bbsname, bbs.size());
    EXPECT_GT(sizeof answers.extra1, extras.size());
    EXPECT_EQ(sizeof answers.msglines, 12u * 85u);
    EXPECT_EQ(sizeof answers.voicephone, 17u);
    EXPECT_EQ(sizeof answers.zipcode, 8u);
    EXPECT_EQ(sizeof answers.password, 11u);
    EXPECT_EQ(sizeof answers.sexkey, 2u);
    EXPECT_EQ(sizeof answers.datefirst, 3u);
}

TEST(WorkState, EarlyExitThrowsWhatTheEntryCatches) {
    EXPECT_THROW(earlyexit(), EarlyExit);
}

} // namespace
