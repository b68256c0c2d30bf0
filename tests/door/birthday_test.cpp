// The date-of-birth check: when it runs, its screen, what it accepts, the
// pass and the fail with the downgrade and the sysop's warning.
#include "doorfixture.h"
#include "flows.h"

#include <string>
#include <vector>

using namespace door;
using Ask = TestSession::Ask;

namespace {

class BirthdayTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        setfield(caller.country, "Netherlands");
        setfield(caller.address, "Dorpsstraat 1");
        setfield(caller.zipcode, "1234 AB");
        setfield(caller.city, "Utrecht");
        setfield(caller.voicephone, "030-1234567");
        caller.birthdate = Date{7, 3, 68};
        caller.timescalled = 4; // the fifth call: due with the default period of 5
        caller.level = 100;
        s.config.dateorder = 1;
    }
    std::vector<const Ask*> lines() const {
        std::vector<const Ask*> v;
        for (const auto& a : s.asks)
            if (a.kind == Ask::Line) v.push_back(&a);
        return v;
    }
};

struct Due {
    const char* dobcheck;
    const char* calls;
    std::uint32_t timescalled;
    bool runs;
};

class BirthdayDueTest : public BirthdayTest, public ::testing::WithParamInterface<Due> {};

TEST_P(BirthdayDueTest, RunsEveryCallsCalls) {
    const Due& d = GetParam();
    lng.dobcheck[0] = d.dobcheck[0];
    setfield(lng.calls, d.calls);
    caller.timescalled = d.timescalled;
    install();
    s.line("07/03/68").yes().enter();
    birthdaycheck();
    if (d.runs) {
        EXPECT_EQ(s.clears, 1);
        EXPECT_TRUE(s.contains("Date Of Birth Control:"));
        EXPECT_TRUE(s.script.empty()) << s.scripterror;
    } else {
        EXPECT_EQ(s.clears, 0);
        EXPECT_TRUE(s.asks.empty());
        EXPECT_TRUE(s.output.empty());
        EXPECT_EQ(s.script.size(), 3u);
    }
    EXPECT_EQ(curuser->level, 100);
}

INSTANTIATE_TEST_SUITE_P(
    Schedule, BirthdayDueTest,
    ::testing::Values(Due{"Y", "5", 4, true}, Due{"Y", "5", 9, true}, Due{"Y", "5", 14, true},
                      Due{"Y", "5", 5, false}, Due{"Y", "5", 0, false}, Due{"Y", "5", 3, false},
                      Due{"Y", "1", 0, true}, Due{"Y", "1", 7, true}, Due{"N", "5", 4, false},
                      Due{"y", "1", 4, false}, Due{"", "1", 4, false},
                      // Periods that are no positive number.
                      Due{"Y", "0", 4, false}, Due{"Y", "", 4, false}, Due{"Y", "abc", 4, false},
                      Due{"Y", "-5", 4, false},
                      // Leading digits count.
                      Due{"Y", "5x", 4, true},
                      // The count at its top does not wrap.
                      Due{"Y", "3", 0xFFFFFFFFu, false}, Due{"Y", "2", 0xFFFFFFFFu, true}));

TEST_F(BirthdayTest, DateformatTheCheckDoesNotKnowIsNotChallenged) {
    for (std::uint8_t f : {1, 3, 255}) {
        caller.dateformat = f;
        install();
        s.line("07/03/68").yes().enter();
        birthdaycheck();
        EXPECT_EQ(s.clears, 0) << int(f);
        EXPECT_TRUE(s.asks.empty()) << int(f);
        EXPECT_EQ(curuser->level, 100);
    }
}

TEST_F(BirthdayTest, StoredDateNobodyCouldTypeIsNotChallenged) {
    // No stored date (day 0), or one outside what the prompt accepts: the
    // caller would fail whatever they typed.
    const Date untypeable[] = {{0, 0, 0}, {0, 3, 68}, {7, 3, 27}, {32, 1, 50}, {7, 13, 50}};
    for (const Date& d : untypeable) {
        caller.birthdate = d;
        install();
        s.asks.clear();
        s.output.clear();
        s.clears = 0;
        s.line("07/03/68").yes().enter();
        birthdaycheck();
        EXPECT_EQ(s.clears, 0) << int(d.day) << "/" << int(d.month) << "/" << int(d.year);
        EXPECT_TRUE(s.asks.empty());
        EXPECT_TRUE(s.output.empty());
        EXPECT_EQ(curuser->level, 100);
        EXPECT_TRUE(s.posts.empty());
        s.script.clear();
    }
}

TEST_F(BirthdayTest, StoredMonthOfZeroIsStillChallenged) {
    caller.birthdate = Date{7, 0, 68};
    install();
    s.line("07/00/68").yes().enter();
    birthdaycheck();
    EXPECT_TRUE(s.script.empty()) << s.scripterror;
    EXPECT_TRUE(s.contains("OK, you remembered!"));
    EXPECT_EQ(curuser->level, 100);
}

TEST_F(BirthdayTest, ScreenAndPass) {
    install();
    s.line("07/03/68").yes().enter();
    birthdaycheck();
    ASSERT_EQ(s.snaps.size(), 2u) << s.scripterror;
    const auto& atdate = s.snaps[0];
    EXPECT_EQ(atdate[1], " ORVANEL 1.59\xE1g: The Orvanel for ProBoard.");
    EXPECT_EQ(atdate[8], " \xC9\xB9"
                         "Date Of Birth Control:\xCC" +
                             std::string(79 - 27, '\xCD') + "\xBB");
    EXPECT_EQ(atdate[9], " \xBA It's time to check your birthday." + std::string(42, ' ') + "\xBA");
    ASSERT_EQ(atdate[11].size(), 79u);
    EXPECT_EQ(atdate[11].substr(0, 12), " \xBA Birthday:");
    EXPECT_EQ(atdate[11].substr(12, 37), std::string(37, ' '));
    EXPECT_EQ(atdate[11].substr(49), "(DD/MM/YY)" + std::string(19, ' ') + "\xBA");
    EXPECT_EQ(atdate[15], " \xC8" + std::string(76, '\xCD') + "\xBC");
    EXPECT_EQ(atdate[16], "");

    ASSERT_EQ(s.asks.size(), 3u);
    EXPECT_EQ(s.asks[0].kind, Ask::Line);
    EXPECT_EQ(s.asks[0].column, 40);
    EXPECT_EQ(s.asks[0].row, 11);
    EXPECT_EQ(s.asks[0].maxlen, 8);
    EXPECT_EQ(s.asks[0].mode, askmode_plain);
    EXPECT_EQ(s.asks[1].kind, Ask::YesNo);
    EXPECT_EQ(s.asks[1].row, 16);
    EXPECT_EQ(s.asks[2].kind, Ask::Enter);
    EXPECT_EQ(s.snaps[1][16], "   Are you sure?");

    EXPECT_EQ(attr(4, 9), 0x0B);  // colour 3
    EXPECT_EQ(attr(4, 11), 0x07); // colour 7
    EXPECT_EQ(attr(50, 11), 0x07);
    EXPECT_EQ(attr(4, 16), 0x0C); // colour 1
    EXPECT_EQ(attr(5, 8), 0x1e);  // the title
    EXPECT_EQ(attr(2, 8), 0x01);
    EXPECT_EQ(s.text(4, 13, 19), "OK, you remembered!");
    EXPECT_EQ(s.text(4, 14, 14), "Press ENTER...");
    EXPECT_EQ(attr(4, 13), 0x0C);
    EXPECT_EQ(attr(4, 14), 0x0C);
    EXPECT_EQ(curuser->level, 100);
    EXPECT_TRUE(s.posts.empty());
    EXPECT_EQ(s.clears, 1);
}

struct Compare {
    int dateformat;
    const char* typed;
    bool pass;
};

class BirthdayCompareTest : public BirthdayTest, public ::testing::WithParamInterface<Compare> {};

TEST_P(BirthdayCompareTest, TypedDateReadByDateformat) {
    const Compare& c = GetParam();
    caller.dateformat = static_cast<std::uint8_t>(c.dateformat);
    install();
    s.line(c.typed).yes().enter();
    birthdaycheck();
    EXPECT_TRUE(s.script.empty()) << s.scripterror;
    EXPECT_EQ(s.contains(c.dateformat == 2 ? "(DD/MM/YY)" : "(MM/DD/YY)"), true);
    EXPECT_EQ(s.contains("OK, you remembered!"), c.pass);
    EXPECT_EQ(s.contains("Your date didn't match your record!"), !c.pass);
    EXPECT_EQ(curuser->level, c.pass ? 100 : 10);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, BirthdayCompareTest,
    ::testing::Values(Compare{2, "07/03/68", true}, Compare{2, "03/07/68", false},
                      Compare{0, "03/07/68", true}, Compare{0, "07/03/68", false},
                      Compare{2, "07/03/69", false}, Compare{2, "08/03/68", false}));

TEST_F(BirthdayTest, WrongFormAndRangeAreAskedAgainInPlace) {
    install();
    // Refused: no leading zeros, a year of this century after this year (26),
    // a day or month out of range, dashes. Then one that passes the test.
    const char* refused[] = {"7/3/68", "31/12/29", "32/01/50", "01/13/50", "07-03-68", "07/03/6"};
    for (const char* r : refused)
        s.line(r);
    s.line("07/03/68").yes().enter();
    birthdaycheck();
    const auto l = lines();
    ASSERT_EQ(l.size(), 7u) << s.scripterror;
    for (const auto* a : l) {
        EXPECT_EQ(a->column, 40);
        EXPECT_EQ(a->row, 11);
    }
    // No yes/no until the last.
    EXPECT_EQ(s.asks[7].kind, Ask::YesNo);
    EXPECT_TRUE(s.contains("OK, you remembered!"));
}

TEST_F(BirthdayTest, YearsUpToThisYearAndZeroDayAndMonthPass) {
    const char* accepted[] = {"00/00/45", "31/12/30", "01/01/00", "01/01/26", "15/06/99"};
    for (const char* a : accepted) {
        install();
        s.asks.clear();
        s.line(a).no().line("07/03/68").yes().enter();
        birthdaycheck();
        ASSERT_GE(s.asks.size(), 2u);
        EXPECT_EQ(s.asks[1].kind, Ask::YesNo) << a; // the range test let it through
    }
    install();
    s.asks.clear();
    s.line("01/01/27").line("07/03/68").yes().enter();
    birthdaycheck();
    EXPECT_EQ(s.asks[1].kind, Ask::Line); // 27 is still to come
}

TEST_F(BirthdayTest, NoToAreYouSureClearsRow16AndAsksAgain) {
    install();
    s.line("03/07/68").no().line("07/03/68").yes().enter();
    birthdaycheck();
    ASSERT_EQ(s.snaps.size(), 4u) << s.scripterror;
    EXPECT_EQ(s.snaps[1][16], "   Are you sure?");
    EXPECT_EQ(s.snaps[2][16], ""); // cleared before the new attempt
    EXPECT_EQ(s.asks[2].kind, Ask::Line);
    EXPECT_EQ(s.asks[2].column, 40);
    EXPECT_EQ(s.asks[2].row, 11);
    EXPECT_TRUE(s.contains("OK, you remembered!"));
    EXPECT_EQ(curuser->level, 100);
}

TEST_F(BirthdayTest, EnterAtAreYouSureTakesTheDate) {
    install();
    s.line("07/03/68").enter().enter();
    birthdaycheck();
    EXPECT_TRUE(s.script.empty()) << s.scripterror;
    ASSERT_EQ(s.asks.size(), 3u);
    EXPECT_EQ(s.asks[1].given, "Y");
    EXPECT_TRUE(s.contains("OK, you remembered!"));
}

TEST_F(BirthdayTest, FailDowngradesAndWarnsTheSysop) {
    install();
    s.line("03/07/68").yes().enter();
    birthdaycheck();
    EXPECT_EQ(s.text(4, 13, 35), "Your date didn't match your record!");
    EXPECT_EQ(s.text(4, 14, 27), "The sysop will be warned...");
    EXPECT_EQ(attr(4, 13), 0x0C);
    EXPECT_EQ(attr(4, 14), 0x0C);
    ASSERT_EQ(s.asks.back().kind, Ask::Enter);
    EXPECT_EQ(curuser->level, 10);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(curuser)[0x060], 10);
    ASSERT_EQ(s.posts.size(), 1u);
    const auto& p = s.posts[0];
    EXPECT_EQ(p.from, "ORVANEL");
    EXPECT_EQ(p.to, "Sysop");
    EXPECT_EQ(p.subject, "User failed DOB-check!");
    EXPECT_EQ(p.area, 1);
    EXPECT_EQ(p.flag, 1);
    EXPECT_EQ(p.body, "\r\nThis user failed the DOB-check!"
                      "\r\n\r\nThis message was written by ORVANEL 1.59\xE1g: The Orvanel!"
                      "\r\n\r\nName         : New Caller"
                      "\r\nCountry      : Netherlands"
                      "\r\nAddress      : Dorpsstraat 1"
                      "\r\nZipCode      : 1234 AB"
                      "\r\nCity         : Utrecht"
                      "\r\nBirthdate    : 07/03/68"
                      "\r\nGiven DOB    : 03/07/68"
                      "\r\nVoice#       : 030-1234567");
}

TEST_F(BirthdayTest, WarningDatesByDateorderAndDateformat) {
    struct {
        int dateformat, dateorder;
        const char* typed;
        const char* stored;
        const char* given;
    } cases[] = {
        {2, 1, "08/03/68", "07/03/68", "08/03/68"},
        {2, 0, "08/03/68", "03/07/68", "08/03/68"},
        {0, 1, "03/08/68", "07/03/68", "03/08/68"},
        {0, 0, "03/08/68", "03/07/68", "03/08/68"},
        // A dateorder the check does not know prints the stored date month
        // first; the comparison does not depend on it.
        {2, 2, "08/03/68", "03/07/68", "08/03/68"},
        {0, -1, "03/08/68", "03/07/68", "03/08/68"},
    };
    for (const auto& c : cases) {
        caller.dateformat = static_cast<std::uint8_t>(c.dateformat);
        s.config.dateorder = static_cast<std::int16_t>(c.dateorder);
        install();
        s.posts.clear();
        s.line(c.typed).yes().enter();
        birthdaycheck();
        ASSERT_EQ(s.posts.size(), 1u) << s.scripterror;
        const std::string& b = s.posts[0].body;
        EXPECT_NE(b.find(std::string("\r\nBirthdate    : ") + c.stored + "\r\n"), std::string::npos)
            << c.dateformat << c.dateorder;
        EXPECT_NE(b.find(std::string("\r\nGiven DOB    : ") + c.given + "\r\n"), std::string::npos)
            << c.dateformat << c.dateorder;
    }
}

TEST_F(BirthdayTest, MessageOffStillWarnsAndDowngrades) {
    for (char flag : {'N', '\0'}) {
        lng.message[0] = flag;
        install();
        s.line("03/07/68").yes().enter();
        birthdaycheck();
        EXPECT_TRUE(s.contains("The sysop will be warned..."));
        EXPECT_EQ(curuser->level, 10);
        EXPECT_TRUE(s.posts.empty());
        EXPECT_FALSE(s.contains("turned off"));
    }
}

TEST_F(BirthdayTest, DowngradeSetsTheLevelWhateverItWas) {
    struct {
        std::uint16_t before;
        const char* downgrade;
        std::uint16_t after;
    } cases[] = {{100, "10", 10}, {5, "10", 10},       {100, "0", 0},
                 {100, "-5", 0},  {100, "9999", 9999}, {100, "", 0}};
    for (const auto& c : cases) {
        caller.level = c.before;
        setfield(lng.downgrade, c.downgrade);
        install();
        s.line("03/07/68").yes().enter();
        birthdaycheck();
        EXPECT_EQ(curuser->level, c.after) << c.before << " " << c.downgrade;
    }
}

TEST_F(BirthdayTest, LanguageTextsShownAsTheyStand) {
    setfield(lng.zin22, "Check %s%n now");
    setfield(lng.zin24, "Wrong %d!");
    install();
    s.line("03/07/68").yes().enter();
    birthdaycheck();
    EXPECT_EQ(s.text(4, 9, 14), "Check %s%n now");
    EXPECT_EQ(s.text(4, 13, 9), "Wrong %d!");
}

} // namespace
