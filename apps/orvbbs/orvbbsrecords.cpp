/*
 * Turns caller records, names and messages into the forms the rest of the BBS needs: the drop file
 * and command line that start the door, and the text that shows users and messages. Names pass
 * through normalname and then badname before a record is looked up or made, as login does. The
 * listing functions put stored text through printable, which heeds the one shared switch,
 * showglyphs. Nothing here writes a file itself; only logon reaches the user base, through
 * findorappend.
 */
#include "orvbbs.h"

#include "caller.h"
#include "cp437.h"
#include "field.h"

#include <cstdio>

namespace host {

namespace orvbbs {

namespace {

// Day, month, year, two digits each: day 5, month 3, year 24 gives "05-03-24". An unset date of
// zeroes prints as "00-00-00".
std::string datetext(Date d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", unsigned{d.day}, unsigned{d.month},
                  unsigned{d.year});
    return buf;
}

} // namespace

// The format has no labels: a reader knows each value by its line number, so the order and the
// count of eleven lines must stay. A name must hold no line end, or it would shift the values
// after it; badname refuses those.
std::string door32sys(const DropInfo& d) {
    std::string out;
    auto line = [&](const std::string& s) { out += s + "\r\n"; };
    if (d.socket >= 0) {
        line("2"); // a socket, and the descriptor the door inherits it as
        line(std::to_string(d.socket));
    } else {
        line("0"); // local: the caller is on this process's stdin and stdout
        line("0");
    }
    line("38400");
    line("ORVBBS 1.0");
    // Records count from 0 here and from 1 in the drop file, so record 0 is written as "1".
    // Widening before the addition keeps the highest number from wrapping to 0.
    line(std::to_string(std::uint64_t{d.usernumber} + 1));
    line(d.name);
    line(d.name);
    line(std::to_string(d.level));
    line(std::to_string(d.minutesleft));
    line(d.ansi ? "1" : "0");
    line(std::to_string(d.node));
    return out;
}

std::vector<std::string> doorcommand(const std::string& program, const std::string& dir,
                                     const std::string& dropfile, int nodelockfd,
                                     const std::vector<std::string>& args, DoorCharset charset) {
    std::vector<std::string> argv{program, "-d", dir, "-D", dropfile};
    // A negative descriptor means there is no node lock to hand over, so the option is left out
    // altogether.
    if (nodelockfd >= 0) {
        argv.emplace_back("--node-lock-fd");
        argv.push_back(std::to_string(nodelockfd));
    }
    switch (charset) {
    case DoorCharset::cp437: argv.emplace_back("--cp437"); break;
    case DoorCharset::utf8: argv.emplace_back("--utf8"); break;
    case DoorCharset::probe:
        argv.emplace_back("--charset");
        argv.emplace_back("auto");
        break;
    }
    // The door's own arguments after "--", so none is taken for an option.
    argv.emplace_back("--");
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

Date datefrom(std::time_t t) {
    struct tm tm {};
    ::localtime_r(&t, &tm);
    // tm_mon counts from 0 and tm_year from 1900: for 2024 tm_year is 124, and 124 % 100 stores
    // 24.
    return Date{static_cast<std::uint8_t>(tm.tm_mday), static_cast<std::uint8_t>(tm.tm_mon + 1),
                static_cast<std::uint8_t>(tm.tm_year % 100)};
}

// A blank is only remembered when met and written just before the next other character, so runs
// shrink to one and trailing blanks never come out: "  Jan   Smit " becomes "Jan Smit".
std::string normalname(std::string_view typed) {
    std::string out;
    bool blank = false;
    for (char c : typed) {
        // CP437 0xFF is a no-break space: it looks like a blank, so it is one.
        if (c == ' ' || c == '\xFF') {
            // Nothing written yet means a leading blank, which is dropped.
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// Returns an empty string for a usable name, else a reason worded to follow "That name cannot be
// used: " in login.
std::string badname(std::string_view name) {
    if (name.empty()) return "the name is empty";
    // One byte of the field is kept back for the closing zero, so a name of exactly the field's
    // size is already too long.
    if (name.size() >= sizeof(User::name))
        return "the name is longer than " + std::to_string(sizeof(User::name) - 1) + " characters";
    // Without the cast, CP437 letters from 0x80 up would be negative where char is signed and be
    // refused as control characters.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "the name holds a control character";
    if (name.front() == ' ' || name.back() == ' ') return "the name starts or ends with a blank";
    return "";
}

User newcaller(std::string_view name, const BbsIni& ini, Date today, bool ansi) {
    // The same record orvanel makes for a caller the BBS names first.
    return host::newcaller(std::string(name), ini, today, ansi);
}

// The new record is built in any case and used only when findorappend finds nobody of that name.
// Passing nullptr means the caller is not told which of the two happened.
std::int64_t logon(UserBase& users, std::string_view name, const BbsIni& ini, Date today, bool ansi,
                   std::string* error) {
    return users.findorappend(name, newcaller(name, ini, today, ansi), nullptr, error);
}

// Changes only the record in memory; the caller has to write it back.
void logoff(User& u, Date today) {
    u.timescalled += 1;
    u.lastcalldate = today;
}

bool showglyphs = true;

// The backslash is doubled so that a typed "\x0a" comes out as "\\x0a" and cannot be mistaken for
// an escaped line feed.
std::string printable(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else if (c >= 0x80 && showglyphs) {
            // Letters, frames and symbols of the PC: their Unicode glyphs,
            // none of which is a control character.
            text::appendglyph(out, c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", unsigned{c});
            out += buf;
        }
    }
    return out;
}

std::string describeuser(const User& u, std::uint32_t number) {
    std::string out;
    auto line = [&](const char* name, const std::string& value) {
        out += name;
        out += ": ";
        out += value;
        out += '\n';
    };
    // Text from the record goes through printable, so a line end inside a field cannot pass for
    // another line of the listing.
    auto textline = [&](const char* name, std::string_view value) { line(name, printable(value)); };
    auto num = [&](const char* name, std::uint64_t v) { line(name, std::to_string(v)); };
    const char* sexes[] = {"not given", "male", "female"};
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08x", unsigned{u.flags});

    num("record", number);
    textline("name", text::fieldtext(u.name));
    line("password", text::fieldtext(u.password).empty()
                         ? "(empty: cannot log on through orvbbs serve)"
                         : "(set)");
    num("level", u.level);
    textline("country", text::fieldtext(u.country));
    textline("city", text::fieldtext(u.city));
    textline("address", text::fieldtext(u.address));
    textline("zipcode", text::fieldtext(u.zipcode));
    textline("extraanswers", text::fieldtext(u.extraanswers));
    textline("bbsdetails", text::fieldtext(u.bbsdetails));
    line("birthdate", datetext(u.birthdate));
    textline("voicephone", text::fieldtext(u.voicephone));
    textline("dataphone", text::fieldtext(u.dataphone));
    // The number is shown whatever it is; the word follows only for 0 to 2, the entries sexes has.
    line("sex", std::to_string(u.sex) + (u.sex < 3 ? std::string(" (") + sexes[u.sex] + ")" : ""));
    num("dateformat", u.dateformat);
    num("timescalled", u.timescalled);
    num("kbdownloaded", u.kbdownloaded);
    num("kbuploaded", u.kbuploaded);
    num("msgsposted", u.msgsposted);
    line("lastcalldate", datetext(u.lastcalldate));
    line("flags", flags);
    num("timeused", u.timeused);
    line("firstlogin", datetext(u.firstlogin));
    return out;
}

std::string userline(const User& u, std::uint32_t number) {
    // The name comes last: a name of any length (up to the field's 71
    // characters) leaves the columns before it where they are.
    char head[64];
    std::snprintf(head, sizeof head, "%5u  %5u %6u  %s  ", unsigned{number}, unsigned{u.level},
                  unsigned{u.timescalled}, datetext(u.lastcalldate).c_str());
    return head + printable(text::fieldtext(u.name));
}

std::string describemessage(const jam::Message& m) {
    std::string out;
    out += '#';
    out += std::to_string(m.number);
    out += "  From: ";
    out += printable(m.from);
    out += "  To: ";
    out += printable(m.to);
    out += "\nSubject: ";
    out += printable(m.subject);
    out += '\n';
    // The date is the poster's wall clock: shown as it stands, no zone.
    std::time_t t = m.datewritten;
    struct tm tm {};
    ::gmtime_r(&t, &tm);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &tm);
    out += std::string("Date: ") + date + "\n";
    out += "Attributes: " + jam::attributenames(m.attribute) + "\n\n";
    std::string line;
    // Split at the carriage returns before printable sees the text, since it would turn them into
    // "\x0d". Two in a row give an empty line.
    for (char c : m.text) {
        if (c == '\r') {
            out += printable(line) + "\n";
            line.clear();
        } else {
            line += c;
        }
    }
    // Text that does not end in a carriage return still has its last line here.
    if (!line.empty()) out += printable(line) + "\n";
    return out;
}

} // namespace orvbbs

} // namespace host
