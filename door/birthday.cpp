// The date-of-birth check: every few calls the caller types the stored birth
// date; a caller who gets it wrong is set to the downgrade level and the
// sysop is warned.
#include "birthyear.h"
#include "flows.h"
#include "host.h"
#include "missing.h"
#include "report.h"
#include "screen.h"
#include "workstate.h"

#include <cstdint>
#include <string>

namespace door {

namespace {

// True when this call is one on which the check runs: every calls-th call.
// A period that is not a positive number switches the check off rather than
// dividing by zero.
bool checkdue() {
    if (!flagon(lng.dobcheck)) return false;
    const int period = fieldnumber(lng.calls);
    if (period <= 0) return false;
    const std::int64_t n = curuser->timescalled;
    return (n + 1) % period == 0;
}

// The caller's typed date, each part as a number, in the order typed.
struct Typed {
    int first, second, year;
};

// Asks until a date of the right form and range is typed and confirmed.
Typed askdate(int dateformat) {
    for (;;) {
        movecursor(4, 16);
        clearline();
        movecursor(4, 11);
        setcolour(7);
        show(fieldtext(lng.zin13));
        movecursor(50, 11);
        setcolour(7);
        show(dateformat == 2 ? "(DD/MM/YY)" : "(MM/DD/YY)");
        Typed t;
        do {
            dateentry(40, 11);
            t = {fieldnumber(answers.datefirst), fieldnumber(answers.datesecond),
                 fieldnumber(answers.dateyear)};
        } while (!birthdateinrange(t.first, t.second, t.year, dateformat, hosttoday().year));
        movecursor(4, 16);
        setcolour(1);
        show(fieldtext(lng.zin23));
        if (askyesno(1)) return t;
    }
}

void twolines(std::string_view one, std::string_view two) {
    movecursor(4, 13);
    setcolour(1);
    show(one);
    movecursor(4, 14);
    setcolour(1);
    show(two);
    showtext("%s", "\t");
}

void warnsysop(const Typed& t) {
    const User& u = *curuser;
    msgline(0, "%s", "\r\nThis user failed the DOB-check!");
    msgline(1, "%s", "\r\n\r\nThis message was written by ORVANEL 1.59\xE1g: The Orvanel!");
    personlines(2);
    const Date& b = u.birthdate;
    if (bbsconfig != nullptr && bbsconfig->dateorder == 1)
        msgline(7, "\r\nBirthdate    : %02d/%02d/%02d", b.day, b.month, b.year);
    else
        msgline(7, "\r\nBirthdate    : %02d/%02d/%02d", b.month, b.day, b.year);
    msgline(8, "\r\nGiven DOB    : %02d/%02d/%02d", t.first, t.second, t.year);
    const std::string_view voice = fieldtext(u.voicephone);
    msgline(9, "%s%.*s", "\r\nVoice#       : ", static_cast<int>(voice.size()), voice.data());
    const std::string receiver(fieldtext(lng.receiver));
    postmessage("ORVANEL", receiver.c_str(), "User failed DOB-check!", fieldnumber(lng.msgarea),
                10);
}

} // namespace

void birthdaycheck() {
    if (!checkdue()) return;
    // A date form the check does not know could never be typed right:
    // such a caller is not challenged.
    const int dateformat = curuser->dateformat;
    if (dateformat != 0 && dateformat != 2) return;
    // Without a stored date (a birth day of 0) there is nothing to compare
    // with, and a stored date outside what the prompt accepts could never be
    // typed: either way the caller would fail and be downgraded for nothing.
    if (!birthdatetypeable(curuser->birthdate, dateformat, hosttoday().year)) return;

    showtext("%s", "\f");
    doorbanner();
    drawbox(2, 8, 79, 15, 1, nofill);
    frametitle(3, 8, "Date Of Birth Control:");
    movecursor(4, 9);
    setcolour(3);
    show(fieldtext(lng.zin22));

    const Typed t = askdate(dateformat);
    const int day = dateformat == 2 ? t.first : t.second;
    const int month = dateformat == 2 ? t.second : t.first;
    const Date& b = curuser->birthdate;
    if (day == b.day && month == b.month && t.year == b.year) {
        twolines(fieldtext(lng.zin26), fieldtext(lng.zin27));
        return;
    }

    twolines(fieldtext(lng.zin24), fieldtext(lng.zin25));
    // A negative level would wrap to the highest one: it counts as 0.
    const int level = fieldnumber(lng.downgrade);
    curuser->level = static_cast<std::uint16_t>(level < 0 ? 0 : level);
    if (lng.message[0] == 'Y') warnsysop(t);
}

} // namespace door
