// The options screen on the headless PC: its layout, the check-box phase,
// the flags, text and numeric fields it stores, and its answers.
#include "configtest.h"

#include <vector>

namespace orvcfgtest {
namespace {

constexpr int enter = 13;
constexpr int space = 32;

class OptionsTest : public ConfigTest {
  protected:
    void flags(char message, char dobcheck, char txtfile, char passwmsg) {
        lng.message[0] = message;
        lng.dobcheck[0] = dobcheck;
        lng.txtfile[0] = txtfile;
        lng.passwmsg[0] = passwmsg;
    }
    std::string stored() const {
        return {lng.message[0], lng.dobcheck[0], lng.txtfile[0], lng.passwmsg[0]};
    }
    // The check-box phase left alone: four Enters.
    void passboxes() {
        for (int i = 0; i < 4; ++i)
            hl->key(enter);
    }
    // All seven fields left alone.
    void passfields() {
        for (int i = 0; i < 7; ++i)
            hl->key(enter);
    }
    std::string box(int row) const { return at(20, row, 3); }
};

TEST_F(OptionsTest, ShowsItsLayout) {
    put(lng.question1, "Why here?");
    put(lng.upgradelevel, "7");
    passboxes();
    passfields();
    hl->altkey('n');

    EXPECT_FALSE(runs(configureren));
    struct Text {
        int col, row;
        const char* text;
    };
    const Text labels[] = {
        {4, 5, "Message ON     :"},   {4, 6, "DOB-Check ON   :"},   {4, 7, "TXT-File ON    :"},
        {4, 8, "Pasw.Message ON:"},   {3, 10, "Extra Question 1:"}, {3, 11, "Extra Question 2:"},
        {3, 13, "Receiver        :"}, {3, 15, "Upgradelevel:"},     {20, 15, "MsgAreanr.:"},
        {35, 15, "#Calls:"},          {46, 15, "Downgrade:"},
    };
    for (const Text& l : labels) {
        int n = static_cast<int>(std::strlen(l.text));
        EXPECT_EQ(at(l.col, l.row, n), l.text);
        EXPECT_TRUE(coloured(l.col, l.row, n, attr(14, 1))) << l.text;
    }
    for (int row = 5; row <= 8; ++row) {
        EXPECT_EQ(box(row), "[X]") << "row " << row;
        EXPECT_TRUE(coloured(20, row, 3, attr(15, 1)));
    }
    // Text fields from the left, numbers right-aligned in their four cells.
    EXPECT_EQ(at(21, 10, 30), "Why here?" + std::string(21, ' '));
    EXPECT_TRUE(coloured(21, 10, 30, attr(14, 0)));
    EXPECT_NE(hl->attrat(51, 10), attr(14, 0));
    EXPECT_EQ(at(21, 13, 20), "Sysop" + std::string(15, ' '));
    EXPECT_TRUE(coloured(21, 13, 20, attr(14, 0)));
    EXPECT_NE(hl->attrat(41, 13), attr(14, 0));
    EXPECT_EQ(at(16, 15, 4), "   7");
    EXPECT_EQ(at(31, 15, 4), "   1");
    EXPECT_EQ(at(42, 15, 4), "   5");
    EXPECT_EQ(at(56, 15, 4), "  10");
    for (int col : {16, 31, 42, 56}) {
        EXPECT_TRUE(coloured(col, 15, 4, attr(14, 0))) << col;
        EXPECT_NE(hl->attrat(col + 4, 15), attr(14, 0)) << col;
    }
    // The window without a title: a plain top line.
    EXPECT_EQ(hl->charat(2, 1), 0xDA);
    EXPECT_EQ(hl->charat(6, 1), 0xC4);
    EXPECT_EQ(hl->charat(79, 19), 0xD9);
    EXPECT_EQ(hl->attrat(3, 1), attr(14, 1));
}

TEST_F(OptionsTest, QuestionAndButtons) {
    passboxes();
    passfields();
    hl->pause(50);
    hl->key('x'); // keeps the question up
    EXPECT_FALSE(runs(configureren));
    EXPECT_EQ(at(27, 16, 27), "Save and back to Main Menu?");
    EXPECT_EQ(at(30, 17, 20), "Press ALT-Y or ALT-N");
    EXPECT_EQ(at(14, 17, 3), "Yes");
    EXPECT_EQ(hl->attrat(14, 17), attr(14, 2));
    EXPECT_EQ(at(66, 17, 2), "No");
    EXPECT_EQ(x, 0);
}

struct BoxCase {
    const char* name;
    const char* before; // message, dobcheck, txtfile, passwmsg
    std::vector<int> keys;
    const char* after;
};

void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}

class BoxPhaseTest : public OptionsTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BoxPhaseTest, SpaceTogglesOnlyTheFocusedBox) {
    const BoxCase& c = GetParam();
    flags(c.before[0], c.before[1], c.before[2], c.before[3]);
    for (int k : c.keys) {
        hl->pause(20);
        hl->key(k);
    }
    passfields();
    hl->altkey('y');

    ASSERT_TRUE(runs(configureren));
    EXPECT_EQ(stored(), c.after);
    EXPECT_EQ(x, 1);
}

const BoxCase boxcases[] = {
    {"FourEntersKeepAll", "YNYN", {enter, enter, enter, enter}, "YNYN"},
    {"AnythingButYIsOff", "yN\0Q", {enter, enter, enter, enter}, "NNNN"},
    {"SpaceOnFirst", "NNNN", {space, enter, enter, enter, enter}, "YNNN"},
    {"SpaceOnThird", "YYYY", {enter, enter, space, enter, enter}, "YYNY"},
    {"SpaceOnLast", "NNNN", {enter, enter, enter, space, enter}, "NNNY"},
    {"TwoSpacesUndo", "YNYN", {space, space, enter, enter, enter, enter}, "YNYN"},
    {"TabDoesNothing", "NNNN", {9, enter, 9, enter, enter, space, enter}, "NNNY"},
    {"OtherKeysDoNothing", "NNNN", {'x', 'Y', 27, enter, enter, enter, enter}, "NNNN"},
};

INSTANTIATE_TEST_SUITE_P(Boxes, BoxPhaseTest, ::testing::ValuesIn(boxcases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OptionsTest, ThePhaseEndsOnTheFourthEnterWithTheCursorInTheFirstBox) {
    flags('N', 'N', 'N', 'N');
    passboxes();
    hl->pause(20);
    hl->key(space); // would toggle a box if the phase were still on

    EXPECT_FALSE(runs(configureren));
    EXPECT_EQ(box(5), "[ ]");
    EXPECT_EQ(box(6), "[ ]");
    EXPECT_EQ(box(7), "[ ]");
    EXPECT_EQ(box(8), "[ ]");
}

TEST_F(OptionsTest, AnotherKeyThrowsAwayWhatIsWaitingWithIt) {
    flags('N', 'N', 'N', 'N');
    hl->text("x "); // the Space is waiting when x is read
    hl->pause(20);
    hl->text("\r\r\r\r");
    passfields();
    hl->altkey('y');

    ASSERT_TRUE(runs(configureren));
    EXPECT_EQ(stored(), "NNNN");
}

TEST_F(OptionsTest, AnExtendedKeyInTheBoxPhaseIsThrownAway) {
    flags('N', 'N', 'N', 'N');
    hl->extkey(80); // Down: 0, then 80 is discarded with it
    hl->pause(20);
    hl->key(space);
    hl->text("\r\r\r\r");
    passfields();
    hl->altkey('y');

    ASSERT_TRUE(runs(configureren));
    EXPECT_EQ(stored(), "YNNN");
}

TEST_F(OptionsTest, StoresTextAndNumbersAsTyped) {
    passboxes();
    hl->text("Who told you?\r"); // question1 replaced
    // question2 emptied: its 30 characters fill the field, so the cursor
    // stands on the last one; Del takes that, Backspace the rest.
    hl->extkey(83);
    for (int i = 0; i < 29; ++i)
        hl->key(8);
    hl->key(enter);
    hl->text("Joe\r"); // receiver
    hl->text("250\r"); // upgradelevel
    hl->key(8);        // msgarea emptied by its first Backspace
    hl->key(enter);
    hl->text("12\r"); // calls
    hl->key(enter);   // downgrade left alone
    hl->altkey('y');

    ASSERT_TRUE(runs(configureren));
    EXPECT_EQ(std::string(lng.question1), "Who told you?");
    EXPECT_EQ(std::string(lng.question2), "");
    EXPECT_EQ(std::string(lng.receiver), "Joe");
    EXPECT_EQ(std::string(lng.upgradelevel), "250");
    EXPECT_EQ(std::string(lng.msgarea), "");
    EXPECT_EQ(std::string(lng.calls), "12");
    EXPECT_EQ(std::string(lng.downgrade), "10");
    EXPECT_EQ(stored(), "YYYY");
}

TEST_F(OptionsTest, FormKeysEndAFieldAndLeadToTheNext) {
    passboxes();
    hl->text("A\t"); // Tab ends a text field
    hl->text("B");
    hl->extkey(72); // Up
    hl->text("C");
    hl->key(27); // Esc
    hl->text("1");
    hl->extkey(80);     // Down ends a numeric field
    hl->text("2\t3\r"); // Tab does not end a numeric field
    hl->text("4\r5\r");
    hl->altkey('y');

    ASSERT_TRUE(runs(configureren));
    EXPECT_EQ(std::string(lng.question1), "A");
    EXPECT_EQ(std::string(lng.question2), "B");
    EXPECT_EQ(std::string(lng.receiver), "C");
    EXPECT_EQ(std::string(lng.upgradelevel), "1");
    EXPECT_EQ(std::string(lng.msgarea), "23");
    EXPECT_EQ(std::string(lng.calls), "4");
    EXPECT_EQ(std::string(lng.downgrade), "5");
}

TEST_F(OptionsTest, AFullWidthReceiverNeverReachesTheFlagBehindIt) {
    for (char flag : {'Y', 'N'}) {
        flags('Y', flag, 'Y', 'Y');
        hl->text("\r\r\r\r\r\r");
        hl->text("ABCDEFGHIJKLMNOPQRST\r"); // 20 characters, the field's width
        hl->text("\r\r\r\r");
        hl->altkey('y');

        ASSERT_TRUE(runs(configureren));
        EXPECT_EQ(lng.dobcheck[0], flag);
        EXPECT_EQ(std::string(lng.receiver), "ABCDEFGHIJKLMNOPQRS");
        EXPECT_EQ(lng.calls[0], '5');
        x = 0;
        hl = &pc::useheadless();
        hl->setidlelimit(60000);
    }
}

TEST_F(OptionsTest, AltNKeepsEverythingAndBuildsTheScreenAgain) {
    flags('N', 'N', 'N', 'N');
    hl->key(space);
    hl->text("\r\r\r\r");
    hl->text("New question\r\r\r");
    hl->text("9\r\r\r\r");
    hl->altkey('n');

    EXPECT_FALSE(runs(configureren));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(stored(), "YNNN");
    EXPECT_EQ(std::string(lng.question1), "New question");
    EXPECT_EQ(std::string(lng.upgradelevel), "9");
    EXPECT_EQ(box(5), "[X]");
    EXPECT_EQ(box(6), "[ ]");
    EXPECT_EQ(at(21, 10, 12), "New question");
    EXPECT_EQ(at(16, 15, 4), "   9");
    // A new pass: the question is not asked yet.
    EXPECT_EQ(at(27, 16, 27), std::string(27, ' '));
}

} // namespace
} // namespace orvcfgtest
