// The missing-information check: which items it marks, and the start-up
// screen with its progress bar.
#include "doorfixture.h"
#include "field.h"
#include "flows.h"

#include <cstring>
#include <string>
#include <vector>

using namespace host;

using namespace door;

namespace {

// Keeps row 9 as it stood at every pause, to see the bar grow.
class BarSession : public SnapSession {
  public:
    std::vector<std::string> rowsatwait;
    void waitms(std::uint32_t ms) override {
        rowsatwait.push_back(text(1, 9, 24));
        TestSession::waitms(ms);
    }
};

// A caller whose record lacks nothing.
User complete() {
    User u = makeuser("Jan Jansen");
    u.flags = userflag_ansi;
    u.dateformat = 2;
    u.birthdate = Date{7, 3, 68};
    text::setfield(u.address, "Dorpsstraat 1");
    text::setfield(u.password, "secret");
    text::setfield(u.zipcode, "1234 AB");
    text::setfield(u.city, "Utrecht");
    text::setfield(u.country, "Netherlands");
    text::setfield(u.voicephone, "030-1234567");
    text::setfield(u.bbsdetails, "User has no BBS");
    text::setfield(u.extraanswers, "Files | ");
    u.sex = 1;
    return u;
}

fieldstate* const flags[] = {&need_birthdate, &need_address, &need_password,   &need_zipcode,
                             &need_city,      &need_country, &need_voicephone, &need_bbsinfo,
                             &need_extra,     &need_sex};
const char* const flagnames[] = {"birthdate", "address",    "password", "zipcode", "city",
                                 "country",   "voicephone", "bbsinfo",  "extra",   "sex"};

struct Case {
    const char* name;
    void (*clear)(User&); // empties the item in the record
    int flag;             // index into flags
    bool standard;        // clears record_complete
};

class MissingItemTest : public DoorTest, public ::testing::WithParamInterface<Case> {};

TEST_P(MissingItemTest, OnlyThatItemIsMarked) {
    const Case& c = GetParam();
    caller = complete();
    c.clear(caller);
    install();
    missinginfo();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*flags[i], i == c.flag ? missing : present) << flagnames[i];
    EXPECT_EQ(record_complete, c.standard ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Items, MissingItemTest,
    ::testing::Values(Case{"birthday", [](User& u) { u.birthdate.day = 0; }, 0, true},
                      Case{"address", [](User& u) { u.address[0] = 0; }, 1, true},
                      Case{"password", [](User& u) { u.password[0] = 0; }, 2, true},
                      Case{"zipcode", [](User& u) { u.zipcode[0] = 0; }, 3, true},
                      Case{"city", [](User& u) { u.city[0] = 0; }, 4, true},
                      Case{"country", [](User& u) { u.country[0] = 0; }, 5, true},
                      Case{"voicephone", [](User& u) { u.voicephone[0] = 0; }, 6, true},
                      Case{"bbsdetails", [](User& u) { u.bbsdetails[0] = 0; }, 7, true},
                      Case{"extraanswers", [](User& u) { u.extraanswers[0] = 0; }, 8, false},
                      Case{"sex", [](User& u) { u.sex = 0; }, 9, true},
                      // A day of 0 with a month and year still counts as missing.
                      Case{"dayzeroonly",
                           [](User& u) {
                               u.birthdate = Date{0, 3, 68};
                           },
                           0, true},
                      // Blanks or a single character are an answer, not a missing one.
                      Case{"blankaddress", [](User& u) { text::setfield(u.address, " "); }, -1,
                           false},
                      Case{"onecharcity", [](User& u) { text::setfield(u.city, "x"); }, -1, false},
                      Case{"monthzero",
                           [](User& u) {
                               u.birthdate = Date{7, 0, 0};
                           },
                           -1, false},
                      Case{"sexthree", [](User& u) { u.sex = 3; }, -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DoorTest, NewCallerLacksEverything) {
    install();
    missinginfo();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*flags[i], missing) << flagnames[i];
    EXPECT_EQ(record_complete, 0);
}

TEST_F(DoorTest, ItemsFoundPresentKeepTheirFlag) {
    caller = complete();
    caller.city[0] = 0;
    install();
    need_address = answered;
    missinginfo();
    EXPECT_EQ(need_address, answered);
    EXPECT_EQ(need_city, missing);
}

TEST_F(DoorTest, CompleteRecordStillShowsScreenAndBar) {
    caller = complete();
    install();
    const User before = *curuser;
    missinginfo();
    EXPECT_EQ(record_complete, 1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*flags[i], present) << flagnames[i];
    EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0);
    EXPECT_EQ(s.waits, std::vector<std::uint32_t>(20, 150));
    EXPECT_EQ(s.text(3, 9, 20), std::string(20, '\xB2'));
}

TEST_F(DoorTest, StartUpScreen) {
    install();
    s.text("garbage on the screen");
    missinginfo();
    EXPECT_EQ(s.clears, 1);
    // Banner: colour 1, then colour 3 from the colon on.
    const std::string banner = " ORVANEL 1.59\xE1g: The Orvanel for ProBoard. ";
    EXPECT_EQ(s.text(1, 1, static_cast<int>(banner.size())), banner);
    EXPECT_EQ(attr(1, 1), 0x0C);
    EXPECT_EQ(attr(15, 1), 0x0C); // the 'g'
    EXPECT_EQ(attr(16, 1), 0x0B); // the colon
    EXPECT_EQ(attr(43, 1), 0x0B);
    // The frame from (1, 2) to (80, 10), inside untouched but for the texts
    // and the bar.
    EXPECT_EQ(picturecp437(s), R"(
 ORVANEL 1.59ßg: The Orvanel for ProBoard.
╔══════════════════════════════════════════════════════════════════════════════╗
║Hello!                                                                        ║
║Lets check if there is any missing info                                       ║
║in your record...please wait a moment!                                        ║
║                                                                              ║
║                                                                              ║
║                                                                              ║
║│▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓│                                                        ║
╚══════════════════════════════════════════════════════════════════════════════╝
)");
    // The frame in attribute 1.
    for (int r = 3; r <= 9; ++r)
        EXPECT_EQ(attr(80, r), 0x01);
    EXPECT_EQ(attr(1, 2), 0x01);
    for (int r = 3; r <= 5; ++r)
        EXPECT_EQ(attr(2, r), 0x07);
    // The bar: its ends in colour 1, the dark shades in attribute 1.
    EXPECT_EQ(attr(2, 9), 0x0C);
    EXPECT_EQ(attr(23, 9), 0x0C);
    for (int c = 3; c <= 22; ++c)
        EXPECT_EQ(attr(c, 9), 0x01) << c;
    EXPECT_TRUE(s.asks.empty());
}

TEST_F(DoorTest, BarGrowsOneStepAfterEachPause) {
    BarSession b;
    b.users.push_back(caller);
    b.install(dir.string());
    missinginfo();
    ASSERT_EQ(b.waits.size(), 20u);
    EXPECT_EQ(b.clockms, 3000u);
    for (std::size_t i = 0; i < 20; ++i) {
        const std::string expected =
            "\xBA\xB3" + std::string(i, '\xB2') + std::string(20 - i, ' ') + "\xB3 ";
        EXPECT_EQ(b.rowsatwait[i], expected) << "pause " << i;
    }
}

TEST_F(DoorTest, StartUpTextsComeFromTheLanguageFileAsTheyStand) {
    text::setfield(lng.zin33, "Hoi %s%n!");
    text::setfield(lng.zin34, "");
    std::memset(lng.zin35, 'x', sizeof lng.zin35); // no terminator: cut at its width
    install();
    missinginfo();
    EXPECT_EQ(s.text(2, 3, 10), "Hoi %s%n! ");
    EXPECT_EQ(s.text(2, 4, 78), std::string(78, ' '));
    // 80 characters from column 2 run over the frame into row 6.
    EXPECT_EQ(s.text(2, 5, 79), std::string(79, 'x'));
    EXPECT_EQ(s.text(1, 6, 2), "x ");
}

} // namespace

// A BBS that keeps the password itself: an empty one in the door's record is
// no missing answer, and nothing else changes.
TEST_F(DoorTest, APasswordTheBbsKeepsIsNeverMissing) {
    caller = complete();
    caller.password[0] = 0;
    install();
    passwordbybbs = true;
    missinginfo();
    passwordbybbs = false;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(*flags[i], present) << flagnames[i];
    EXPECT_EQ(record_complete, 1);
}
