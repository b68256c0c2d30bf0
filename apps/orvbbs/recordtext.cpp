/*
 * Turns user records and messages into text for the sysop's commands and log lines. Stored names,
 * fields and message text pass through one escaping function before they join a result, while
 * numbers and dates are added directly. Nothing here prints or keeps state between calls: the
 * caller gets a string and adds the final newline to the one-line results.
 */
#include "recordtext.h"

#include "cp437.h"
#include "datetext.h"
#include "field.h"

#include <cstdio>
#include <ctime>

namespace host {

namespace orvbbs {

std::string escaped(std::string_view bytes, Glyphs glyphs) {
    std::string out;
    for (char ch : bytes) {
        // Where char is signed, a byte such as 0x9B would be negative and miss the 0x80 test
        // below.
        auto c = static_cast<unsigned char>(ch);
        // Doubling keeps the result unambiguous: a stored backslash followed by x1b shows as
        // \\x1b, while a real ESC byte shows as \x1b.
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else if (c >= 0x80 && glyphs == Glyphs::shown) {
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

std::string describeuser(const User& u, std::uint32_t number, Glyphs glyphs) {
    std::string out;
    auto line = [&](const char* name, const std::string& value) {
        out += name;
        out += ": ";
        out += value;
        out += '\n';
    };
    // Text the caller typed goes through this helper; line adds its value unescaped, so it is only
    // for values made here.
    auto textline = [&](const char* name, std::string_view value) {
        line(name, escaped(value, glyphs));
    };
    auto num = [&](const char* name, std::uint64_t v) { line(name, std::to_string(v)); };
    const char* sexes[] = {"not given", "male", "female"};
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%08x", unsigned{u.flags});

    num("record", number);
    textline("name", text::fieldtext(u.name));
    // Only emptiness is tested, so the stored password never enters the output.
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
    // The bound guards the index into sexes: 1 gives "1 (male)", while an unexpected 7 gives just
    // "7".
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

std::string userline(const User& u, std::uint32_t number, Glyphs glyphs) {
    // The name comes last: a name of any length (up to the field's 71
    // characters) leaves the columns before it where they are.
    char head[64];
    std::snprintf(head, sizeof head, "%5u  %5u %6u  %s  ", unsigned{number}, unsigned{u.level},
                  unsigned{u.timescalled}, datetext(u.lastcalldate).c_str());
    return head + escaped(text::fieldtext(u.name), glyphs);
}

// The header lines come first, then a blank line, then the text.
std::string describemessage(const jam::Message& m, Glyphs glyphs) {
    std::string out;
    out += '#';
    out += std::to_string(m.number);
    out += "  From: ";
    out += escaped(m.from, glyphs);
    out += "  To: ";
    out += escaped(m.to, glyphs);
    out += "\nSubject: ";
    out += escaped(m.subject, glyphs);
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
    // Lines are split at CR before escaping, because escaped would turn the CR itself into \x0d.
    // "Hi\r\rBye" gives Hi, an empty line and Bye; a stored LF does not break the line but shows
    // as \x0a.
    for (char c : m.text) {
        if (c == '\r') {
            out += escaped(line, glyphs) + "\n";
            line.clear();
        } else {
            line += c;
        }
    }
    // Text that does not end in CR still has its last line pending here.
    if (!line.empty()) out += escaped(line, glyphs) + "\n";
    return out;
}

std::string damagedline(const jam::Damage& d, Glyphs glyphs) {
    return "message " + std::to_string(d.number) + ": damaged (" + escaped(d.why, glyphs) + ")";
}

} // namespace orvbbs

} // namespace host
