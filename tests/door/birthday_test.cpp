// The date-of-birth check: when it runs, its screen, what it accepts, the
// pass and the fail with the downgrade and the sysop's warning.
#include "doorfixture.h"
#include "field.h"
#include "flows.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace host;

using namespace door;
using Ask = TestSession::Ask;

namespace {

class BirthdayTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        text::setfield(caller.country, "Netherlands");
        text::setfield(caller.address, "Dorpsstraat 1");
        text::setfield(caller.zipcode, "1234 AB");
        text::setfield(caller.city, "Utrecht");
        text::setfield(caller.voicephone, "030-1234567");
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
    text::setfield(lng.calls, d.calls);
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
        text::setfield(lng.downgrade, c.downgrade);
        install();
        s.line("03/07/68").yes().enter();
        birthdaycheck();
        EXPECT_EQ(curuser->level, c.after) << c.before << " " << c.downgrade;
    }
}

TEST_F(BirthdayTest, LanguageTextsShownAsTheyStand) {
    text::setfield(lng.zin22, "Check %s%n now");
    text::setfield(lng.zin24, "Wrong %d!");
    install();
    s.line("03/07/68").yes().enter();
    birthdaycheck();
    EXPECT_EQ(s.text(4, 9, 14), "Check %s%n now");
    EXPECT_EQ(s.text(4, 13, 9), "Wrong %d!");
}

// A session that notes, at each wait for ENTER, what the screen showed,
// the records saved so far and how many messages had been posted.
class EnterWatch : public SnapSession {
  public:
    using TestSession::text;
    struct AtEnter {
        Screen screen;
        std::vector<User> saves;
        std::size_t posts;
    };
    std::vector<AtEnter> atenter;
    void text(std::string_view bytes) override {
        if (bytes.empty() || bytes.back() != '\t') return TestSession::text(bytes);
        TestSession::text(bytes.substr(0, bytes.size() - 1));
        Screen sc;
        for (int r = 1; r <= rows; ++r)
            sc[static_cast<std::size_t>(r)] = rowtext(r);
        atenter.push_back({sc, saves, posts.size()});
        TestSession::text("\t");
    }
};

// One call after another of callers of one BBS: each call a fresh session
// and work state, while the BBS directory (and the door's files in it)
// stays.
class DobCallTest : public BirthdayTest {
  protected:
    std::unique_ptr<EnterWatch> call;

    // Runs the check for u with the caller's input given by script; true
    // when the check ended the run (the caller hung up).
    bool check(const User& u, const std::function<void(TestSession&)>& script) {
        call = std::make_unique<EnterWatch>();
        call->users = {u};
        call->config.dateorder = 1;
        call->install(dir.string());
        resetworkstate();
        script(*call);
        try {
            birthdaycheck();
        } catch (const EarlyExit&) {
            return true;
        }
        return false;
    }
    bool check(const std::function<void(TestSession&)>& script) { return check(caller, script); }

    std::filesystem::path dobfile() const { return dir / "ORVANEL.DOB"; }
    // The lines of ORVANEL.DOB without their line ends.
    std::vector<std::string> dobmarks() const {
        std::ifstream in(dobfile(), std::ios::binary);
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) {
            if (!l.empty() && l.back() == '\r') l.pop_back();
            v.push_back(l);
        }
        return v;
    }
    // True when the last call showed the check.
    bool asked() const { return call->output.find("Date Of Birth Control:") != std::string::npos; }
};

// The verdict comes before the wait for ENTER: a caller who hangs up there
// is downgraded and reported all the same.
struct FailOrder {
    char message;
    bool pressesenter;
};

void PrintTo(const FailOrder& c, std::ostream* os) {
    *os << "message " << int(c.message) << (c.pressesenter ? ", ENTER" : ", hangs up at ENTER");
}

class DobFailOrderTest : public DobCallTest, public ::testing::WithParamInterface<FailOrder> {};

TEST_P(DobFailOrderTest, TheVerdictStandsBeforeTheWaitForEnter) {
    const FailOrder& c = GetParam();
    lng.message[0] = c.message;
    const bool exited = check([&](TestSession& t) {
        t.line("03/07/68").yes();
        if (c.pressesenter) t.enter();
    });
    EXPECT_EQ(exited, !c.pressesenter) << call->scripterror;
    EXPECT_TRUE(call->scripterror.empty()) << call->scripterror;

    ASSERT_EQ(call->atenter.size(), 1u);
    const auto& at = call->atenter[0];
    const std::string zin24 = "Your date didn't match your record!";
    const std::string zin25 = "The sysop will be warned...";
    EXPECT_EQ(at.screen[13].substr(3, zin24.size()), zin24); // from column 4
    EXPECT_EQ(at.screen[14].substr(3, zin25.size()), zin25);
    ASSERT_EQ(at.saves.size(), 1u);
    EXPECT_EQ(at.saves.back().level, 10);
    EXPECT_EQ(at.posts, c.message == 'Y' ? 1u : 0u);

    std::vector<std::string> events{"save"};
    if (c.message == 'Y') events.push_back("post User failed DOB-check!");
    events.push_back("wait ENTER");
    EXPECT_EQ(call->events, events);

    // Whether or not ENTER came: the saved record is downgraded, the
    // warning is out, and nothing makes the check due again.
    ASSERT_FALSE(call->saves.empty());
    EXPECT_EQ(call->saves.back().level, 10);
    EXPECT_EQ(curuser->level, 10);
    ASSERT_EQ(call->posts.size(), c.message == 'Y' ? 1u : 0u);
    if (c.message == 'Y') {
        EXPECT_EQ(call->posts[0].subject, "User failed DOB-check!");
        EXPECT_NE(call->posts[0].body.find("\r\nGiven DOB    : 03/07/68"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(dobfile()));
}

INSTANTIATE_TEST_SUITE_P(Cases, DobFailOrderTest,
                         ::testing::Values(FailOrder{'Y', true}, FailOrder{'Y', false},
                                           FailOrder{'N', true}, FailOrder{'N', false}),
                         [](const ::testing::TestParamInfo<FailOrder>& i) {
                             return std::string(i.param.message == 'Y' ? "Message" : "NoMessage") +
                                    (i.param.pressesenter ? "Enter" : "HangsUpAtEnter");
                         });

TEST_F(DobCallTest, APassSavesNothingAndPostsNothing) {
    EXPECT_FALSE(check([](TestSession& t) { t.line("07/03/68").yes().enter(); }));
    EXPECT_EQ(call->events, std::vector<std::string>{"wait ENTER"});
    EXPECT_EQ(curuser->level, 100);
    EXPECT_FALSE(std::filesystem::exists(dobfile()));
}

// Where in the check the caller leaves, before any verdict.
struct Leave {
    const char* moment;
    std::function<void(TestSession&)> script;
};

const Leave leaves[] = {
    {"AtTheDateEntry", [](TestSession&) {}},
    {"AtAreYouSure", [](TestSession& t) { t.line("03/07/68"); }},
    {"AtTheDateEntryAfterANo", [](TestSession& t) { t.line("03/07/68").no(); }},
    {"AfterARefusedDate", [](TestSession& t) { t.line("7/3/68"); }},
};

class DobLeaveTest : public DobCallTest,
                     public ::testing::WithParamInterface<std::tuple<int, char>> {};

TEST_P(DobLeaveTest, LeavingBeforeTheVerdictKeepsTheLevelTellsTheSysopAndMarksTheCheckDue) {
    const Leave& l = leaves[std::get<0>(GetParam())];
    const char message = std::get<1>(GetParam());
    lng.message[0] = message;
    text::setfield(lng.receiver, "Co Sysop");
    text::setfield(lng.msgarea, "17");
    SCOPED_TRACE(l.moment);

    const bool exited = check([&](TestSession& t) {
        // 1 hour, 2 minutes and 3 seconds into the session.
        static_cast<EnterWatch&>(t).clockms = 3723000;
        l.script(t);
    });
    EXPECT_TRUE(exited);
    EXPECT_TRUE(call->hungup);
    EXPECT_TRUE(call->scripterror.empty()) << call->scripterror;

    EXPECT_EQ(curuser->level, 100);
    for (const User& saved : call->saves)
        EXPECT_EQ(saved.level, 100);
    EXPECT_FALSE(call->contains("Your date didn't match your record!"));
    EXPECT_FALSE(call->contains("OK, you remembered!"));

    if (message == 'Y') {
        ASSERT_EQ(call->posts.size(), 1u);
        const auto& p = call->posts[0];
        EXPECT_EQ(p.subject, "Left during DOB check");
        EXPECT_EQ(p.from, "ORVANEL");
        EXPECT_EQ(p.to, "Co Sysop");
        EXPECT_EQ(p.area, 17);
        EXPECT_NE(p.body.find("New Caller"), std::string::npos) << p.body;
        EXPECT_NE(p.body.find("22/12/26"), std::string::npos) << p.body;
        EXPECT_NE(p.body.find("13:02"), std::string::npos) << p.body;
    } else {
        EXPECT_TRUE(call->posts.empty());
    }
    EXPECT_EQ(dobmarks(), std::vector<std::string>{"due New Caller"});
}

INSTANTIATE_TEST_SUITE_P(Moments, DobLeaveTest,
                         ::testing::Combine(::testing::Range(0, int(std::size(leaves))),
                                            ::testing::Values('Y', 'N', '\0')),
                         [](const ::testing::TestParamInfo<std::tuple<int, char>>& i) {
                             const char m = std::get<1>(i.param);
                             return std::string(leaves[std::get<0>(i.param)].moment) +
                                    (m == 'Y'   ? "Message"
                                     : m == 'N' ? "NoMessage"
                                                : "OtherMessage");
                         });

TEST_F(DobCallTest, TheSysopIsToldWhoLeftAndWhenInTheBbsDateOrder) {
    for (int dateorder : {1, 0}) {
        std::filesystem::remove(dobfile());
        EXPECT_TRUE(check([&](TestSession& t) {
            t.config.dateorder = static_cast<std::int16_t>(dateorder);
            static_cast<EnterWatch&>(t).clockms = 3723000;
            t.line("03/07/68");
        }));
        ASSERT_EQ(call->posts.size(), 1u);
        EXPECT_EQ(call->posts[0].body, std::string("\r\nThis user left during the DOB-check!"
                                                   "\r\n\r\nName         : New Caller"
                                                   "\r\nLeft at      : ") +
                                           (dateorder == 1 ? "22/12/26" : "12/22/26") + " 13:02:03")
            << dateorder;
    }
}

// A caller who left is asked again at the next call, whatever the count,
// until a verdict is reached; then the count rules again.
class DobDueAgainTest : public DobCallTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DobDueAgainTest, TheCheckIsDueAgainUntilAVerdict) {
    const bool passes = GetParam();
    // The fifth call, due by the count: the caller hangs up at the date.
    EXPECT_TRUE(check([](TestSession&) {}));
    EXPECT_EQ(dobmarks(), std::vector<std::string>{"due New Caller"});

    // The sixth call is not due by the count, yet the check runs; the
    // caller hangs up again, at "Are you sure?".
    caller.timescalled = 5;
    EXPECT_TRUE(check([](TestSession& t) { t.line("03/07/68"); }));
    EXPECT_TRUE(asked());
    EXPECT_EQ(curuser->level, 100);
    // One line a caller, however often they leave.
    EXPECT_EQ(dobmarks(), std::vector<std::string>{"due New Caller"});

    // The seventh: asked again, and this time the caller answers.
    caller.timescalled = 6;
    EXPECT_FALSE(check([&](TestSession& t) {
        t.line(passes ? "07/03/68" : "03/07/68").yes().enter();
    })) << call->scripterror;
    EXPECT_TRUE(asked());
    ASSERT_FALSE(call->asks.empty());
    EXPECT_EQ(call->asks[0].kind, Ask::Line);
    EXPECT_EQ(call->asks[0].row, 11);
    EXPECT_EQ(curuser->level, passes ? 100 : 10);
    // The verdict takes the caller off the list.
    EXPECT_TRUE(dobmarks().empty());
    // Only a fail tells the sysop anything.
    EXPECT_EQ(call->posts.size(), passes ? 0u : 1u);

    // The eighth call is not due and nothing marks it: nothing is asked.
    caller.timescalled = 7;
    EXPECT_FALSE(check([](TestSession& t) { t.line("07/03/68").yes().enter(); }));
    EXPECT_FALSE(asked());
    EXPECT_TRUE(call->asks.empty());
    EXPECT_TRUE(call->output.empty());
    EXPECT_TRUE(dobmarks().empty());

    // The tenth is due by the count again, as ever.
    caller.timescalled = 9;
    EXPECT_FALSE(check([](TestSession& t) { t.line("07/03/68").yes().enter(); }));
    EXPECT_TRUE(asked());
    EXPECT_TRUE(dobmarks().empty());
}

INSTANTIATE_TEST_SUITE_P(Verdicts, DobDueAgainTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Pass" : "Fail");
                         });

TEST_F(DobCallTest, EachCallerHasOnlyTheirOwnMarks) {
    // An earlier version's file: appended marks, the last for a name counting.
    std::string grown;
    while (grown.size() < (3u << 20))
        grown += "due Old Caller\r\ndone Old Caller\r\n";
    struct {
        std::string name;
        std::string marks; // ORVANEL.DOB before the call
        bool asked;
        std::string after; // and after it, when asked
    } cases[] = {
        {"Ann", "due Ann\r\n", true, ""},
        {"Ann", "due Anna\r\n", false, ""},
        {"Anna", "due Ann\r\n", false, ""},
        {"Ann", "due An\r\n", false, ""},
        {"Ann", "due Ann Smith\r\n", false, ""},
        {"Ann Smith", "due Ann\r\n", false, ""},
        {"Ann", "due Ann \r\n", false, ""},
        {"Ann", "due Ann\r\ndone Ann\r\n", false, ""},
        {"Ann", "due Ann\r\ndone Anna\r\n", true, ""},
        {"Ann", "due Anna\r\ndue Ann\r\ndone Anna\r\n", true, ""},
        {"Anna", "due Anna\r\ndue Ann\r\ndone Ann\r\n", true, ""},
        {"Ann", "done Ann\r\ndue Ann\r\n", true, ""},
        {"Ann", "due Ann\n", true, ""},
        // The others still due stay, one line each, in the order marked.
        {"Ann", "due Bob\r\ndue Ann\r\ndone Bob\r\ndue Cy\r\ndue Di\r\ndue Cy\r\n", true,
         "due Di\r\ndue Cy\r\n"},
        // A file past a megabyte is still read, and compacted.
        {"Ann", grown + "due Ann\r\n", true, ""},
        // A line a crash cut off before its end does not count.
        {"Ann", "due Ann", false, ""},
        {"Ann", "done Ann\r\ndue Ann", false, ""},
        {"Ann", "due Ann\r\ndue Bob", true, ""},
    };
    caller.timescalled = 5; // not due by the count
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " with \"" + c.marks.substr(0, 60) + "\"");
        std::ofstream(dobfile(), std::ios::binary | std::ios::trunc) << c.marks;
        User u = caller;
        text::setfield(u.name, c.name);
        EXPECT_FALSE(check(u, [](TestSession& t) { t.line("07/03/68").yes().enter(); }));
        EXPECT_EQ(asked(), c.asked);
        std::ifstream in(dobfile(), std::ios::binary);
        const std::string after(std::istreambuf_iterator<char>(in), {});
        // A verdict on a marked call takes that caller alone off the list;
        // an unmarked call leaves the file as it was.
        EXPECT_EQ(after, c.asked ? c.after : c.marks);
    }
}

} // namespace
