// The date-of-birth check: every few calls the caller types the stored birth
// date; a caller who gets it wrong is set to the downgrade level and the
// sysop is warned.
#include "birthyear.h"
#include "field.h"
#include "flows.h"
#include "host.h"
#include "report.h"
#include "screen.h"
#include "workstate.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace door {

namespace {

// Callers who left while the check was on their screen, before its
// verdict: the check is due again at their next call, whatever the count.
// The user record's layout is the host's, so the mark is kept in a file of
// the door's own in the BBS directory: a line "due NAME" for each caller
// still due, the file rewritten whole under its lock (rewritefile) when a
// caller is marked or their check reaches a verdict, so it stays as small
// as the list. Earlier versions only appended, "due NAME" and "done NAME"
// for every event, the last line for a name counting: such a file is read
// whatever its size, and the next rewrite leaves only the callers due.
constexpr const char* duefilename = "ORVANEL.DOB";

std::string duefile() {
    std::string path(bbsdir != nullptr ? bbsdir : "");
    if (!path.empty() && path.back() != '/') path += '/';
    return path + duefilename;
}

std::string callername() {
    return std::string(text::fieldtext(curuser->name));
}

// The callers the file's text marks due, in the order they were marked.
std::vector<std::string> duenames(std::string_view text) {
    std::vector<std::string> due;
    auto drop = [&](std::string_view name) {
        due.erase(std::remove(due.begin(), due.end(), name), due.end());
    };
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        // A line without its end is one a crash cut off: it does not count.
        if (end == std::string_view::npos) break;
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 4) == "due ") {
            drop(line.substr(4));
            due.emplace_back(line.substr(4));
        } else if (line.substr(0, 5) == "done ") {
            drop(line.substr(5));
        }
    }
    return due;
}

bool markeddue() {
    std::FILE* f = std::fopen(duefile().c_str(), "rb");
    if (f == nullptr) return false;
    std::string all;
    char buf[1 << 16];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        all.append(buf, n);
    std::fclose(f);
    const std::vector<std::string> due = duenames(all);
    return std::find(due.begin(), due.end(), callername()) != due.end();
}

struct Mark {
    std::string name;
    bool due;
};

std::string marked(std::string_view old, void* arg) {
    const Mark& m = *static_cast<const Mark*>(arg);
    std::vector<std::string> due = duenames(old);
    due.erase(std::remove(due.begin(), due.end(), m.name), due.end());
    if (m.due) due.push_back(m.name);
    std::string out;
    for (const std::string& name : due)
        out += "due " + name + "\r\n";
    return out;
}

// Marks the caller due again at their next call, or not.
void mark(bool due) {
    Mark m{callername(), due};
    rewritefile(duefile().c_str(), marked, &m);
}

// True when this call is one on which the check runs: every calls-th call,
// and the call after one that left during the check. A period that is not a
// positive number switches the check off rather than dividing by zero.
bool checkdue(bool marked) {
    if (!flagon(lng.dobcheck)) return false;
    const int period = text::fieldnumber(lng.calls);
    if (period <= 0) return false;
    const std::int64_t n = curuser->timescalled;
    return marked || (n + 1) % period == 0;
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
        show(text::fieldtext(lng.zin13));
        movecursor(50, 11);
        setcolour(7);
        show(dateformat == 2 ? "(DD/MM/YY)" : "(MM/DD/YY)");
        Typed t;
        do {
            dateentry(40, 11);
            t = {text::fieldnumber(answers.datefirst), text::fieldnumber(answers.datesecond),
                 text::fieldnumber(answers.dateyear)};
        } while (!birthdateinrange(t.first, t.second, t.year, dateformat, hosttoday().year));
        movecursor(4, 16);
        setcolour(1);
        show(text::fieldtext(lng.zin23));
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
}

void waitforenter() {
    showtext("%s", "\t");
}

// The caller hung up or ran out of time with the check on the screen: the
// sysop hears of it, and the check is due again at the next call.
void leftduring() {
    mark(true);
    if (lng.message[0] != 'Y') return;
    const Date d = hosttoday();
    const TimeOfDay t = hosttime();
    const std::string_view name = text::fieldtext(curuser->name);
    msgline(0, "%s", "\r\nThis user left during the DOB-check!");
    msgline(1, "%s%.*s", "\r\n\r\nName         : ", static_cast<int>(name.size()), name.data());
    const bool dayfirst = bbsconfig != nullptr && bbsconfig->dateorder == 1;
    msgline(2, "\r\nLeft at      : %02d/%02d/%02d %02d:%02d:%02d", dayfirst ? d.day : d.month,
            dayfirst ? d.month : d.day, d.year, t.hour, t.minute, t.second);
    const std::string receiver(text::fieldtext(lng.receiver));
    postmessage("ORVANEL", receiver.c_str(), "Left during DOB check",
                text::fieldnumber(lng.msgarea), 3);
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
    const std::string_view voice = text::fieldtext(u.voicephone);
    msgline(9, "%s%.*s", "\r\nVoice#       : ", static_cast<int>(voice.size()), voice.data());
    const std::string receiver(text::fieldtext(lng.receiver));
    postmessage("ORVANEL", receiver.c_str(), "User failed DOB-check!",
                text::fieldnumber(lng.msgarea), 10);
}

} // namespace

void birthdaycheck() {
    const bool marked = markeddue();
    if (!checkdue(marked)) return;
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
    show(text::fieldtext(lng.zin22));

    Typed t{};
    try {
        t = askdate(dateformat);
    } catch (const EarlyExit&) {
        noterun(runnote_dobleft);
        leftduring();
        throw;
    }
    // A verdict is reached: a mark of an earlier call has done its work.
    if (marked) mark(false);
    const int day = dateformat == 2 ? t.first : t.second;
    const int month = dateformat == 2 ? t.second : t.first;
    const Date& b = curuser->birthdate;
    if (day == b.day && month == b.month && t.year == b.year) {
        noterun(runnote_dobpassed);
        twolines(text::fieldtext(lng.zin26), text::fieldtext(lng.zin27));
        waitforenter();
        return;
    }

    // The verdict stands before the caller is asked for anything more: the
    // new level is in the user base and the sysop warned, so hanging up at
    // the wait for ENTER dodges neither.
    twolines(text::fieldtext(lng.zin24), text::fieldtext(lng.zin25));
    noterun(runnote_dobfailed);
    // A negative level would wrap to the highest one: it counts as 0.
    const int level = text::fieldnumber(lng.downgrade);
    curuser->level = static_cast<std::uint16_t>(level < 0 ? 0 : level);
    saveuser();
    if (lng.message[0] == 'Y') warnsysop(t);
    waitforenter();
}

} // namespace door
