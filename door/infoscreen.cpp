// The user information screen: the caller's stored answers and statistics,
// seven of the answers changeable by a digit, ENTER to leave.
#include "datetext.h"
#include "field.h"
#include "flows.h"
#include "host.h"
#include "screen.h"
#include "workstate.h"

#include <cstring>
#include <string>
#include <string_view>

namespace door {

namespace {

constexpr int inputrow = 15;
constexpr int promptcolumn = 3;
constexpr int answercolumn = 41;

// Reads a line of at most maxlen characters, never more than field holds.
template <std::size_t N> void ask(char (&field)[N], int maxlen, int mode) {
    if (maxlen > static_cast<int>(N) - 1) maxlen = static_cast<int>(N) - 1;
    field[0] = 0;
    askline(field, maxlen, mode);
}

// Column 80 is the frame's: a value never goes past column 79.
constexpr int lastcolumn = 79;

// Shows a value from column on, a blank and then the text, cut at the last
// column; the record keeps the whole value.
void value(int column, std::string_view text) {
    std::string shown = " ";
    shown.append(text);
    const std::size_t room = static_cast<std::size_t>(lastcolumn - column + 1);
    if (shown.size() > room) shown.resize(room);
    show(shown);
}

// A statistic's label; gives the column of its value.
int statistic(int column, int row, std::string_view label) {
    movecursor(column, row);
    setcolour(7);
    show(label);
    movecursor(column + 26, row);
    return column + 26;
}

// An answer's key mark and label; gives the column of its value.
int answer(int row, const char* mark, std::string_view label) {
    movecursor(2, row);
    setcolour(3);
    show(mark);
    setcolour(7);
    show(label);
    movecursor(23, row);
    return 23;
}

void draw() {
    const User& u = *curuser;
    showtext("%s", "\f");
    doorbanner();
    drawbox(1, 2, 80, 12, 1, nofill);
    frametitle(3, 2, "All the Answers:");
    movecursor(1, 13);
    setattrib(0x1e);
    show("ENTER = Exit         Press: 1, 2, 3, 4, 5, 6, 7 to change answers.              ");
    drawbox(1, 17, 80, 22, 1, nofill);
    frametitle(3, 17, "Your Statistics:");

    using std::to_string;
    value(statistic(2, 18, text::fieldtext(lng.zin49)), to_string(u.timescalled));
    value(statistic(2, 19, text::fieldtext(lng.zin50)), datetext(u.firstlogin));
    value(statistic(2, 20, text::fieldtext(lng.zin51)), datetext(u.lastcalldate));
    value(statistic(2, 21, text::fieldtext(lng.zin52)), to_string(u.kbdownloaded) + " kb.");
    value(statistic(40, 18, text::fieldtext(lng.zin53)), to_string(u.kbuploaded) + " kb.");
    value(statistic(40, 19, text::fieldtext(lng.zin54)), to_string(u.msgsposted) + " msgs.");
    value(statistic(40, 20, text::fieldtext(lng.zin55)), to_string(u.timeused) + " min.");

    value(answer(3, "/. ", text::fieldtext(lng.zin40)), text::fieldtext(u.name));
    value(answer(4, "1. ", text::fieldtext(lng.zin41)), text::fieldtext(u.address));
    value(answer(5, "2. ", text::fieldtext(lng.zin42)), text::fieldtext(u.zipcode));
    value(answer(6, "3. ", text::fieldtext(lng.zin43)), text::fieldtext(u.city));
    value(answer(7, "4. ", text::fieldtext(lng.zin44)),
          std::string(text::fieldtext(u.password).size(), '*'));
    value(answer(8, "5. ", text::fieldtext(lng.zin45)), text::fieldtext(u.voicephone));
    value(answer(9, "6. ", text::fieldtext(lng.zin46)), text::fieldtext(u.dataphone));
    value(answer(10, "7. ", text::fieldtext(lng.zin47)), text::fieldtext(u.bbsdetails));
    value(answer(11, "/. ", text::fieldtext(lng.zin48)), datetext(u.birthdate));
}

// Clears the input row from its first column.
void clearinput() {
    movecursor(promptcolumn, inputrow);
    clearline();
}

// Shows a prompt on the input row and places the cursor for the answer.
void prompt(std::string_view text) {
    clearinput();
    movecursor(promptcolumn, inputrow);
    setcolour(7);
    show(text);
    movecursor(answercolumn, inputrow);
}

// A change whose empty answer keeps the stored value.
template <std::size_t N>
void change(char (&field)[N], std::string_view question, int maxlen, int mode) {
    char typed[80 + 1];
    prompt(question);
    ask(typed, maxlen, mode);
    if (typed[0] != 0) text::putfield(field, typed);
}

void changebbs() {
    User& u = *curuser;
    prompt(text::fieldtext(lng.zin17));
    answers.hasbbskey[0] = pickkey("YN");
    answers.hasbbskey[1] = 0;
    if (answers.hasbbskey[0] != 'Y') {
        text::putfield(u.bbsdetails, "User has no BBS");
        return;
    }
    prompt(text::fieldtext(lng.zin18));
    ask(answers.bbsname, 20, askmode_plain);
    prompt(text::fieldtext(lng.zin19));
    ask(answers.bbsphone, 16, askmode_plain);
    prompt(text::fieldtext(lng.zin20));
    ask(answers.onlinehours, 15, askmode_plain);
    prompt(text::fieldtext(lng.zin21));
    ask(answers.nodenumber, 15, askmode_plain);
    text::appendfield(answers.bbsname, " | ");
    text::appendfield(answers.bbsname, answers.onlinehours);
    text::appendfield(answers.bbsname, " | ");
    text::appendfield(answers.bbsname, answers.nodenumber);
    text::putfield(u.bbsdetails, answers.bbsname);
    // The BBS phone number is the caller's data phone, as in the interview;
    // an empty answer keeps the stored one.
    if (answers.bbsphone[0] != 0) text::putfield(u.dataphone, answers.bbsphone);
}

void changepassword() {
    char first[10 + 1], second[10 + 1];
    prompt(text::fieldtext(lng.zin8));
    ask(first, 10, askmode_password);
    if (first[0] == 0) return;
    prompt(text::fieldtext(lng.zin30));
    ask(second, 10, askmode_password);
    if (std::strcmp(first, second) == 0) {
        text::putfield(curuser->password, first);
        return;
    }
    clearinput();
    movecursor(promptcolumn, inputrow);
    setcolour(1);
    show(text::fieldtext(lng.zin10));
    showtext("%s", "\t");
    clearinput();
}

void askpasswordchange() {
    drawbox(2, 10, 79, 15, 4, 4);
    movecursor(3, 11);
    setattrib(0x4f);
    show(text::fieldtext(lng.zin31));
    movecursor(3, 14);
    setattrib(0x4f);
    show(text::fieldtext(lng.zin27));
    movecursor(4, 12);
    char* line = answers.msglines[0];
    line[0] = 0;
    askline(line, 74, askmode_plain);
    if (line[0] == 0) return;
    const std::string from(text::fieldtext(curuser->name));
    const std::string to(text::fieldtext(lng.receiver));
    postmessage(from.c_str(), to.c_str(), "Change Password", text::fieldnumber(lng.msgarea), 1);
}

} // namespace

void infoscreen() {
    User& u = *curuser;
    for (;;) {
        draw();
        switch (pickkey("1234567\r")) {
        case '1': change(u.address, text::fieldtext(lng.zin1), 20, askmode_capitalise); break;
        case '2': change(u.zipcode, text::fieldtext(lng.zin3), 7, askmode_upper); break;
        case '3': change(u.city, text::fieldtext(lng.zin5), 15, askmode_capitalise); break;
        // The voice phone field holds 15 characters.
        case '5': change(u.voicephone, text::fieldtext(lng.zin14), 15, askmode_plain); break;
        case '6': change(u.dataphone, text::fieldtext(lng.zin32), 16, askmode_plain); break;
        case '7': changebbs(); break;
        case '4':
            // A password the BBS keeps is changed by its sysop.
            if (flagon(lng.passwmsg) || passwordbybbs)
                askpasswordchange();
            else
                changepassword();
            break;
        default:
            clearinput();
            movecursor(promptcolumn, inputrow);
            setcolour(3);
            show(text::fieldtext(lng.zin39));
            waitms(900);
            return;
        }
    }
}

} // namespace door
