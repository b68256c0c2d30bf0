// The user information screen: what it shows where, each of the seven
// changes and ENTER.
#include "doorfixture.h"
#include "field.h"
#include "flows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace host;

using namespace door;
using Ask = TestSession::Ask;

namespace {

std::string at(const User& u, std::size_t offset, std::size_t max) {
    return std::string(text::fieldtext(reinterpret_cast<const char*>(&u) + offset, max));
}

class InfoTest : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        text::setfield(caller.name, "Jan Jansen");
        text::setfield(caller.address, "Dorpsstraat 1");
        text::setfield(caller.zipcode, "1234 AB");
        text::setfield(caller.city, "Utrecht");
        text::setfield(caller.password, "secret");
        text::setfield(caller.voicephone, "030-1234567");
        text::setfield(caller.dataphone, "030-7654321");
        text::setfield(caller.bbsdetails, "Net | 22-07 | 2:1/3");
        caller.birthdate = Date{7, 3, 68};
        caller.timescalled = 4000000000u;
        caller.firstlogin = Date{1, 2, 3};
        caller.lastcalldate = Date{21, 12, 26};
        caller.kbdownloaded = 1234;
        caller.kbuploaded = 56;
        caller.msgsposted = 7;
        caller.timeused = 98765;
    }
    void start() {
        install();
        before = *curuser;
    }
    User before{};
    // The asks that were lines, in order.
    std::vector<Ask> lines() const {
        std::vector<Ask> v;
        for (const auto& a : s.asks)
            if (a.kind == Ask::Line) v.push_back(a);
        return v;
    }
    // The record apart from the byte range [from, to) is as it was.
    void onlychanged(std::size_t from, std::size_t to) const {
        const auto* a = reinterpret_cast<const unsigned char*>(&before);
        const auto* b = reinterpret_cast<const unsigned char*>(curuser);
        for (std::size_t i = 0; i < sizeof(User); ++i)
            if (i < from || i >= to) {
                ASSERT_EQ(a[i], b[i]) << "byte 0x" << std::hex << i;
            }
    }
};

TEST_F(InfoTest, ScreenShowsAnswersAndStatistics) {
    start();
    s.enter();
    infoscreen();
    ASSERT_EQ(s.snaps.size(), 1u) << s.scripterror;
    // The screen as the key wait found it.
    EXPECT_EQ(s.picture(0), R"(
 ORVANEL 1.59ßg: The Orvanel for ProBoard.
╔═╣All the Answers:╠═══════════════════════════════════════════════════════════╗
║/. Name:              Jan Jansen                                              ║
║1. Address:           Dorpsstraat 1                                           ║
║2. ZipCode:           1234 AB                                                 ║
║3. City:              Utrecht                                                 ║
║4. Password:          ******                                                  ║
║5. VoicePhone:        030-1234567                                             ║
║6. DataPhone:         030-7654321                                             ║
║7. BBS:               Net | 22-07 | 2:1/3                                     ║
║/. BirthDate:         07-03-68                                                ║
╚══════════════════════════════════════════════════════════════════════════════╝
ENTER = Exit         Press: 1, 2, 3, 4, 5, 6, 7 to change answers.



╔═╣Your Statistics:╠═══════════════════════════════════════════════════════════╗
║Times Called:              4000000000 kb Uploaded:               56 kb.       ║
║First Login:               01-02-03   #Msg. Posted:              7 msgs.      ║
║Last Called:               21-12-26   Time Used:                 98765 min.   ║
║kb Downloaded:             1234 kb.                                           ║
╚══════════════════════════════════════════════════════════════════════════════╝
)");
    EXPECT_EQ(s.text(1, 13, 80), "ENTER = Exit         Press: 1, 2, 3, 4, 5, 6, 7 to change "
                                 "answers.              ");
    for (int c = 1; c <= 80; ++c)
        EXPECT_EQ(attr(c, 13), 0x1e) << c;
    struct {
        int column, row;
        const char* text;
    } stats[] = {{2, 18, "Times Called:              4000000000"},
                 {2, 19, "First Login:               01-02-03"},
                 {2, 20, "Last Called:               21-12-26"},
                 {2, 21, "kb Downloaded:             1234 kb."},
                 {40, 18, "kb Uploaded:               56 kb."},
                 {40, 19, "#Msg. Posted:              7 msgs."},
                 {40, 20, "Time Used:                 98765 min."}};
    for (const auto& st : stats) {
        const std::string want = st.text;
        EXPECT_EQ(s.text(st.column, st.row, static_cast<int>(want.size())), want) << st.row;
        EXPECT_EQ(attr(st.column, st.row), 0x07);
        EXPECT_EQ(attr(st.column + 27, st.row), 0x07);
    }
    EXPECT_EQ(s.rowtext(22), "\xC8" + std::string(78, '\xCD') + "\xBC");
    // Colours: marks 3, labels and values 7, frames 1, titles 0x1e.
    EXPECT_EQ(attr(2, 4), 0x0B);
    EXPECT_EQ(attr(5, 4), 0x07);
    EXPECT_EQ(attr(24, 4), 0x07);
    EXPECT_EQ(attr(1, 5), 0x01);
    EXPECT_EQ(attr(4, 2), 0x1e);
    EXPECT_EQ(attr(4, 17), 0x1e);
    // The key wait takes 1 to 7 and ENTER, nothing else.
    ASSERT_EQ(s.asks.size(), 1u);
    EXPECT_EQ(s.asks[0].kind, Ask::Pick);
    EXPECT_EQ(s.asks[0].keys, "1234567\r");
}

TEST_F(InfoTest, EnterShowsTheClosingTextForNineTenths) {
    start();
    s.enter();
    infoscreen();
    EXPECT_EQ(s.rowtext(15), "  Thank you for answering! Back to the BBS now...");
    EXPECT_EQ(attr(3, 15), 0x0B);
    EXPECT_EQ(s.waits, std::vector<std::uint32_t>{900});
    EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0);
    EXPECT_TRUE(s.posts.empty());
    EXPECT_EQ(s.clears, 1);
    EXPECT_TRUE(s.script.empty());
}

TEST_F(InfoTest, OtherDigitsAreNotTaken) {
    start();
    s.key('8');
    EXPECT_THROW(infoscreen(), EarlyExit);
    EXPECT_FALSE(s.scripterror.empty()); // pickkey refused the 8
    EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0);
}

struct Simple {
    char key;
    const char* prompt;
    int maxlen, mode;
    std::size_t offset, end; // the field in the record
    int row;                 // where the value is shown
    const char* typed;
    const char* stored; // after askline's mode
};

class InfoSimpleTest : public InfoTest, public ::testing::WithParamInterface<Simple> {};

TEST_P(InfoSimpleTest, ChangeIsStoredAndShownAfterTheRedraw) {
    const Simple& c = GetParam();
    start();
    s.key(c.key).line(c.typed).enter();
    infoscreen();
    ASSERT_TRUE(s.script.empty()) << s.scripterror;
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].column, 41);
    EXPECT_EQ(l[0].row, 15);
    EXPECT_EQ(l[0].maxlen, c.maxlen);
    EXPECT_EQ(l[0].mode, c.mode);
    // The prompt on the input row when the answer was asked.
    ASSERT_EQ(s.snaps.size(), 3u);
    EXPECT_EQ(s.snaps[1][15], std::string("  ") + c.prompt);
    EXPECT_EQ(at(*curuser, c.offset, c.end - c.offset), c.stored);
    onlychanged(c.offset, c.end);
    EXPECT_EQ(s.clears, 2); // drawn again
    EXPECT_EQ(s.snaps[2][static_cast<std::size_t>(c.row)].substr(22, std::strlen(c.stored) + 1),
              std::string(" ") + c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, InfoSimpleTest,
    ::testing::Values(
        Simple{'1', "Address:", 20, askmode_capitalise, 0x0e3, 0x116, 4, "kerkstraat 2",
               "Kerkstraat 2"},
        Simple{'2', "Zipcode:", 7, askmode_upper, 0x116, 0x149, 5, "5678 cd", "5678 CD"},
        Simple{'3', "City:", 15, askmode_capitalise, 0x096, 0x0e3, 6, "den haag", "Den Haag"},
        // The voice phone field holds 15 characters: no more are asked.
        Simple{'5', "Give your (voice)phonenumber:", 15, askmode_plain, 0x1f4, 0x204, 8,
               "0123456789abcdefgh", "0123456789abcde"},
        Simple{'6', "(Data)Phonenumber:", 16, askmode_plain, 0x204, 0x224, 9, "0123456789abcdefgh",
               "0123456789abcdef"}),
    [](const auto& info) { return std::string("key") + info.param.key; });

TEST_F(InfoTest, EmptyAnswerKeepsTheField) {
    for (char key : {'1', '2', '3', '5', '6'}) {
        start();
        s.clears = 0;
        s.key(key).line("").enter();
        infoscreen();
        EXPECT_TRUE(s.script.empty()) << s.scripterror;
        EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0) << key;
        EXPECT_EQ(s.clears, 2) << key;
    }
}

TEST_F(InfoTest, SeveralChangesInOneVisit) {
    start();
    s.key('1').line("Kerkstraat 2").key('3').line("Zeist").enter();
    infoscreen();
    EXPECT_EQ(at(*curuser, 0x0e3, 51), "Kerkstraat 2");
    EXPECT_EQ(at(*curuser, 0x096, 77), "Zeist");
    EXPECT_EQ(s.clears, 3);
    EXPECT_EQ(s.snaps.back()[6].substr(1, 27), "3. City:              Zeist");
}

TEST_F(InfoTest, BbsNoStoresTheNoBbsText) {
    start();
    s.key('7').key('N').enter();
    infoscreen();
    ASSERT_TRUE(s.script.empty()) << s.scripterror;
    ASSERT_EQ(s.asks.size(), 3u);
    EXPECT_EQ(s.asks[1].kind, Ask::Pick);
    EXPECT_EQ(s.asks[1].keys, "YN");
    EXPECT_EQ(s.asks[1].column, 41);
    EXPECT_EQ(s.asks[1].row, 15);
    EXPECT_EQ(s.snaps[1][15], "  Have you got a BBS yourself?");
    EXPECT_EQ(answers.hasbbskey[0], 'N');
    EXPECT_EQ(at(*curuser, 0x17c, 117), "User has no BBS");
    EXPECT_EQ(s.snaps[2][10].substr(1, 37), "7. BBS:               User has no BBS");
    onlychanged(0x17c, 0x1f1); // the data phone is unchanged
}

TEST_F(InfoTest, BbsYesJoinsTheFourAnswers) {
    start();
    s.key('7').key('Y').line("Nightline").line("555-1234").line("24h").line("2").enter();
    infoscreen();
    ASSERT_TRUE(s.script.empty()) << s.scripterror;
    const auto l = lines();
    ASSERT_EQ(l.size(), 4u);
    const int maxlens[] = {20, 16, 15, 15};
    const char* prompts[] = {"BBS name:", "BBS phonenumber:", "Online hours:", "Your Nodenumber:"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(l[i].column, 41);
        EXPECT_EQ(l[i].row, 15);
        EXPECT_EQ(l[i].maxlen, maxlens[i]);
        EXPECT_EQ(l[i].mode, askmode_plain);
        // snaps: 0 the key wait, 1 the Y/N, 2.. the four lines.
        EXPECT_EQ(s.snaps[i + 2][15], std::string("  ") + prompts[i]);
    }
    EXPECT_EQ(answers.hasbbskey[0], 'Y');
    EXPECT_EQ(at(*curuser, 0x17c, 117), "Nightline | 24h | 2");
    EXPECT_EQ(at(*curuser, 0x204, 32), "555-1234");
    EXPECT_EQ(s.snaps.back()[10].substr(1, 41), "7. BBS:               Nightline | 24h | 2");
    onlychanged(0x17c, 0x224);
}

TEST_F(InfoTest, BbsYesWithEmptyAnswersLeavesTheSeparators) {
    start();
    s.key('7').key('Y').line("").line("").line("").line("").enter();
    infoscreen();
    EXPECT_EQ(at(*curuser, 0x17c, 117), " |  | ");
    EXPECT_EQ(at(*curuser, 0x204, 32), "030-7654321");
}

TEST_F(InfoTest, BbsYesWithLongestAnswersFits) {
    start();
    s.key('7').key('Y').line(std::string(30, 'n')).line("p").line(std::string(30, 'h'));
    s.line(std::string(30, 'd')).enter();
    infoscreen();
    EXPECT_EQ(at(*curuser, 0x17c, 117),
              std::string(20, 'n') + " | " + std::string(15, 'h') + " | " + std::string(15, 'd'));
}

TEST_F(InfoTest, PasswordChangedWhenTypedTwiceAlike) {
    lng.passwmsg[0] = 'N';
    start();
    s.key('4').line("NewPass1").line("NewPass1").enter();
    infoscreen();
    ASSERT_TRUE(s.script.empty()) << s.scripterror;
    const auto l = lines();
    ASSERT_EQ(l.size(), 2u);
    for (const auto& a : l) {
        EXPECT_EQ(a.column, 41);
        EXPECT_EQ(a.row, 15);
        EXPECT_EQ(a.maxlen, 10);
        EXPECT_EQ(a.mode, askmode_password);
    }
    EXPECT_EQ(s.snaps[1][15], "  What is your password?");
    EXPECT_EQ(s.snaps[2][15], "  Again please:");
    EXPECT_EQ(at(*curuser, 0x04c, 20), "NewPass1");
    onlychanged(0x04c, 0x060);
    EXPECT_EQ(s.snaps.back()[7].substr(1, 31), "4. Password:          ******** ");
    EXPECT_FALSE(s.contains("NewPass1"));
    EXPECT_TRUE(s.posts.empty());
}

TEST_F(InfoTest, PasswordMismatchWarnsAndKeepsTheOld) {
    lng.passwmsg[0] = 'N';
    start();
    s.key('4').line("NewPass1").line("NewPass2").enter().enter();
    infoscreen();
    ASSERT_TRUE(s.script.empty()) << s.scripterror;
    EXPECT_EQ(at(*curuser, 0x04c, 20), "secret");
    ASSERT_EQ(s.asks.size(), 5u);
    EXPECT_EQ(s.asks[3].kind, Ask::Enter);
    EXPECT_EQ(s.asks[3].row, 15);
    // The warning shown while ENTER was awaited is gone at the redraw.
    EXPECT_NE(s.output.find("Passwords do not match!\t"), std::string::npos);
    EXPECT_EQ(s.clears, 2);
    EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0);
}

// Where the warning stood while ENTER was awaited.
class EnterSnapSession : public SnapSession {
  public:
    // The attribute of the input row's first cell at each wait for ENTER.
    std::vector<std::uint8_t> inputattr;
    void text(std::string_view bytes) override {
        if (!bytes.empty() && bytes.back() == '\t') {
            snap();
            inputattr.push_back(cell(3, 15).attr);
        }
        SnapSession::text(bytes);
    }
};

TEST_F(InfoTest, PasswordMismatchWarningOnTheInputRow) {
    lng.passwmsg[0] = 'X'; // anything but Y: the direct change
    EnterSnapSession e;
    e.users.push_back(caller);
    e.install(dir.string());
    e.key('4').line("NewPass1").line("newpass1").enter().enter();
    infoscreen();
    ASSERT_TRUE(e.script.empty()) << e.scripterror;
    ASSERT_EQ(e.snaps.size(), 5u);
    EXPECT_EQ(e.snaps[3][15], "  Passwords do not match!");
    ASSERT_EQ(e.inputattr.size(), 1u);
    EXPECT_EQ(e.inputattr[0], 0x0C); // colour 1, a warning
    EXPECT_EQ(e.snaps[4][15], "");   // drawn again
    EXPECT_EQ(e.asks[3].kind, Ask::Enter);
    EXPECT_STREQ(curuser->password, "secret");
}

TEST_F(InfoTest, EmptyFirstPasswordAsksNoMore) {
    lng.passwmsg[0] = 'N';
    start();
    s.key('4').line("").enter();
    infoscreen();
    ASSERT_TRUE(s.script.empty()) << s.scripterror;
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0);
}

TEST_F(InfoTest, PasswordRequestPostsOneLineToTheSysop) {
    start();
    s.key('4').line("Please reset my password").enter();
    infoscreen();
    ASSERT_TRUE(s.script.empty()) << s.scripterror;
    const auto l = lines();
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].column, 4);
    EXPECT_EQ(l[0].row, 12);
    EXPECT_EQ(l[0].maxlen, 74);
    EXPECT_EQ(l[0].mode, askmode_plain);
    // The red box with its two texts, as it stood when the line was asked.
    const auto& sc = s.snaps[1];
    EXPECT_EQ(sc[10].substr(1, 78), "\xC9" + std::string(76, '\xCD') + "\xBB");
    EXPECT_EQ(sc[11].substr(1, 37), "\xBA"
                                    "Asking the to change your password:\xDB");
    EXPECT_EQ(sc[13].substr(1, 78), "\xBA" + std::string(76, '\xDB') + "\xBA");
    EXPECT_EQ(sc[14].substr(1, 16), "\xBAPress ENTER...\xDB");
    EXPECT_EQ(sc[15].substr(1, 78), "\xC8" + std::string(76, '\xCD') + "\xBC");
    ASSERT_EQ(s.posts.size(), 1u);
    const auto& p = s.posts[0];
    EXPECT_EQ(p.from, "Jan Jansen");
    EXPECT_EQ(p.to, "Sysop");
    EXPECT_EQ(p.subject, "Change Password");
    EXPECT_EQ(p.area, 1);
    EXPECT_EQ(p.flag, 1);
    EXPECT_EQ(p.body, "Please reset my password");
    EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0);
    EXPECT_EQ(s.clears, 2);
}

TEST_F(InfoTest, APasswordTheBbsKeepsIsAskedOfTheSysopWhateverTheOption) {
    lng.passwmsg[0] = 'N'; // the direct change, were the password the door's
    start();
    passwordbybbs = true;
    s.key('4').line("Please reset my password").enter();
    infoscreen();
    passwordbybbs = false;
    ASSERT_TRUE(s.script.empty()) << s.scripterror;
    ASSERT_EQ(s.posts.size(), 1u);
    EXPECT_EQ(s.posts[0].subject, "Change Password");
    EXPECT_EQ(s.posts[0].body, "Please reset my password");
    EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0);
}

class AttrSession : public SnapSession {
  public:
    std::vector<std::uint8_t> boxattrs;
    void askline(char* buffer, int maxlen, int mode) override {
        boxattrs = {cell(3, 11).attr, cell(3, 14).attr, cell(10, 13).attr, cell(2, 10).attr};
        SnapSession::askline(buffer, maxlen, mode);
    }
};

TEST_F(InfoTest, PasswordRequestBoxColours) {
    AttrSession a;
    a.users.push_back(caller);
    a.install(dir.string());
    a.key('4').line("").enter();
    infoscreen();
    EXPECT_EQ(a.boxattrs, (std::vector<std::uint8_t>{0x4f, 0x4f, 0x04, 0x04}));
    EXPECT_TRUE(a.posts.empty()); // an empty line posts nothing
}

TEST_F(InfoTest, PasswordRequestAddsTheDuplicateNote) {
    start();
    phone_unique = 0;
    s.key('4').line("new one please").enter();
    infoscreen();
    ASSERT_EQ(s.posts.size(), 1u);
    EXPECT_EQ(s.posts[0].body, "new one please\r\nUser entered a phone# already in use!");
}

TEST_F(InfoTest, ValuesAndLabelsShownAsTheyStand) {
    text::setfield(caller.address, "%s%n%d");
    text::setfield(lng.zin41, "Adres %x:");
    std::memset(caller.city, 'c', sizeof caller.city); // no terminator
    start();
    s.enter();
    infoscreen();
    EXPECT_EQ(s.snaps[0][4].substr(1, 28), "1. Adres %x:          %s%n%d");
    // The unterminated city stops at its field's width, and on screen at
    // column 79, before the frame.
    EXPECT_EQ(s.text(24, 6, 57), std::string(56, 'c') + "\xBA");
}

TEST_F(InfoTest, LongValuesStopBeforeTheFrame) {
    // Every field full to its capacity (a BBS detail of 96 characters and
    // more), and the largest counts.
    auto fill = [](auto& field, char c) { text::setfield(field, std::string(sizeof field, c)); };
    fill(caller.name, 'n');
    fill(caller.address, 'a');
    fill(caller.zipcode, 'z');
    fill(caller.city, 'c');
    fill(caller.password, 'p');
    fill(caller.voicephone, 'v');
    fill(caller.dataphone, 'd');
    text::setfield(caller.bbsdetails,
                   std::string(96, 'b') + std::string(sizeof caller.bbsdetails, 'B'));
    caller.birthdate = Date{255, 255, 255};
    caller.firstlogin = caller.lastcalldate = Date{255, 255, 255};
    caller.timescalled = caller.kbdownloaded = caller.kbuploaded = UINT32_MAX;
    caller.msgsposted = caller.timeused = UINT32_MAX;
    start();
    s.enter();
    infoscreen();
    ASSERT_EQ(s.snaps.size(), 1u) << s.scripterror;
    const auto& sc = s.snaps[0];
    struct {
        int row;
        std::size_t length; // of the whole value
        char c;
    } answers[] = {{3, sizeof caller.name - 1, 'n'},      {4, sizeof caller.address - 1, 'a'},
                   {5, sizeof caller.zipcode - 1, 'z'},   {6, sizeof caller.city - 1, 'c'},
                   {7, sizeof caller.password - 1, '*'},  {8, sizeof caller.voicephone - 1, 'v'},
                   {9, sizeof caller.dataphone - 1, 'd'}, {10, sizeof caller.bbsdetails - 1, 'b'}};
    for (const auto& a : answers) {
        const std::string row = sc[static_cast<std::size_t>(a.row)];
        ASSERT_EQ(row.size(), 80u) << a.row;
        // From column 24 to 79 at most; the frame on both sides.
        const std::size_t shown = std::min<std::size_t>(a.length, 79 - 23);
        EXPECT_EQ(row.substr(23, shown), std::string(shown, a.c)) << a.row;
        EXPECT_EQ(row.substr(23 + shown, 79 - 23 - shown), std::string(79 - 23 - shown, ' '))
            << a.row;
        EXPECT_EQ(row.front(), '\xBA') << a.row;
        EXPECT_EQ(row.back(), '\xBA') << a.row;
        EXPECT_EQ(attr(80, a.row), 0x01) << a.row; // the frame's own colour
    }
    EXPECT_EQ(sc[11].substr(1, 33), "/. BirthDate:         255-255-255");
    EXPECT_EQ(sc[12], "\xC8" + std::string(78, '\xCD') + "\xBC");
    // The statistics: the left-hand ones whole, the right-hand ones cut at
    // 79 too.
    EXPECT_EQ(s.text(28, 18, 11), " 4294967295");
    EXPECT_EQ(s.text(28, 19, 12), " 255-255-255");
    EXPECT_EQ(s.text(28, 21, 15), " 4294967295 kb.");
    EXPECT_EQ(s.text(66, 18, 14), " 4294967295 kb");
    EXPECT_EQ(s.text(66, 19, 14), " 4294967295 ms");
    EXPECT_EQ(s.text(66, 20, 14), " 4294967295 mi");
    for (int r = 18; r <= 21; ++r) {
        EXPECT_EQ(s.cell(80, r).ch, 0xBA) << r;
        EXPECT_EQ(s.cell(1, r).ch, 0xBA) << r;
    }
    EXPECT_EQ(s.rowtext(22), "\xC8" + std::string(78, '\xCD') + "\xBC");
    EXPECT_EQ(s.rowtext(13).substr(0, 12), "ENTER = Exit");
    // Nothing of the record changed.
    EXPECT_EQ(std::memcmp(&before, curuser, sizeof(User)), 0);
}

} // namespace
